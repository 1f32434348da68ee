/*
 * Runs the picker as one pipeline: opening a tab or editing the query ends in reload(), which
 * takes shelves from a catalogue in memory at once or starts a search task. Either way the shelves
 * reach rebuildGrid(), which lays them out in lines, looks up the entry under the cursor again and
 * notifies the observers. Cursor moves skip the layout but keep that order, selection first and
 * notification last. The revision number decides whether a finished search may still publish its
 * result. Catalogues stay in memory once loaded, whether by a search or by the warm-up.
 */
#include "launcher/tools/CharacterPickerModel.h"

#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/async/Attempt.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "launcher/foundation/characters/CharacterCatalog.h"
#include "launcher/foundation/characters/CharacterPageStore.h"
#include "launcher/tools/ToolHost.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"
#include "os/pasteboard/Pasteboard.h"

namespace orvan {
namespace {

double milliseconds(Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

// The pointers are dereferenced here, so a null host, pasteboard, defaults or loop is not allowed;
// only the search executor may be null. initialColumns can read defaults_ because that member is
// declared, and so bound, before columns_.
CharacterPickerModel::CharacterPickerModel(Options options)
    : host_(*options.host),
      pasteboard_(*options.pasteboard),
      defaults_(*options.defaults),
      loop_(*options.loop),
      store_(std::move(options.store)),
      search_(options.search != nullptr ? *options.search : threadPool()),
      columns_(initialColumns(defaults_)),
      tasks_(loop_) {}

CharacterPickerModel::~CharacterPickerModel() = default;

std::string CharacterPickerModel::recentKey(CharacterKind kind) {
    return "bexil.characters." + std::string(toString(kind)) + ".recent";
}

std::int64_t CharacterPickerModel::initialColumns(const UserDefaults& defaults) {
    const double width = defaults.doubleValue(widthKey).value_or(0);
    // The negated comparison also catches NaN, which a plain width <= 0 would let through.
    if (!(width > 0) || !std::isfinite(width)) return 19;
    // Widths below 640 count as 640, giving 614 / 58 = 10 columns after rounding down; a width of
    // 1128 gives 1102 / 58 = 19. The cap on the next line keeps the conversion to an integer in
    // range for huge stored widths.
    const double columns = std::floor((std::max(width, 640.0) - 32 + 6) / 58);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(columns, 10'000.0)));
}

void CharacterPickerModel::open(CharacterKind kind) {
    openedAt_ = loop_.clock().monotonicNow();
    kind_ = kind;
    recent_ = defaults_.stringArray(recentKey(kind)).value_or(std::vector<std::string>{});
    preferredVariants_.clear();
    if (std::optional<DefaultsValue::Dictionary> stored = defaults_.dictionary(variantsKey)) {
        CharacterPreferences read;
        // The stored variants are taken whole or not at all: one value that is not text leaves the
        // map empty.
        bool allText = true;
        for (const auto& [key, value] : *stored) {
            std::optional<std::string> glyph = value.string();
            if (!glyph) {
                allText = false;
                break;
            }
            read.emplace(key, *glyph);
        }
        if (allText) preferredVariants_ = std::move(read);
    }
    // Recents only fill families that have no stored preference, since try_emplace leaves existing
    // keys alone. Where two recents share a family, the one earlier in the list wins.
    for (const std::string& glyph : recent_) preferredVariants_.try_emplace(CharacterCatalog::familyKey(glyph), glyph);
    query_.clear();
    reload();
}

void CharacterPickerModel::setQuery(std::string text) {
    query_ = std::move(text);
    reload();
}

void CharacterPickerModel::clearSearch() { setQuery(""); }

// Starts over for the current kind and query: cursor, selection, error and expanded shelves are
// dropped even when the text is unchanged. With a non-empty query the old grid stays up until the
// results come, so observers can see lines while loading is true.
void CharacterPickerModel::reload() {
    // Raised before anything else, so that a search already past its last cancellation point no
    // longer matches and cannot publish.
    const std::uint64_t revision = ++revision_;
    if (searchTask_) searchTask_->cancel();
    searchTask_.reset();
    navigation_ = CharacterNavigation();
    selected_.reset();
    loadError_.reset();
    expanded_.clear();
    if (query_.empty()) {
        if (auto it = libraries_.find(kind_); it != libraries_.end()) {
            shelves_ = it->second->shelves("", recent_);
            loading_ = false;
            rebuildGrid();
            return;
        }
        // Without a catalogue the old lines must go: open() may have changed the kind, and their
        // references would be looked up in the wrong library.
        shelves_.clear();
        grid_ = CharacterGrid({}, 1, {});
    }
    loading_ = true;
    searchTask_ = tasks_.spawn(search(revision, kind_, query_, recent_));
    changed_.notify();
}

// The arguments are taken by value because the coroutine runs on after reload() returns, while
// query_ and recent_ may change.
Task<void> CharacterPickerModel::search(std::uint64_t revision, CharacterKind kind, std::string query,
                                        std::vector<std::string> recent) {
    try {  // several awaits that fail as one; a cancellation means a newer reload took over
        // Each edit cancels the task before it, so while keys come less than 100 ms apart no
        // search gets past this wait. An empty query skips it.
        if (!query.empty()) co_await sleepFor(loop_.clock(), debounce);
        std::shared_ptr<const CharacterLibrary> library;
        if (auto it = libraries_.find(kind); it != libraries_.end()) {
            library = it->second;
        } else {
            library = co_await store_->library(kind);
            // Kept before the revision is checked, so a load that finishes for an outdated search
            // still serves the next one.
            libraries_[kind] = library;
        }
        // The job works on its own copies and shares ownership of the library, so it touches no
        // member of the model from the other thread.
        std::vector<CharacterShelf> found =
            co_await offload(search_, [library, query, recent] { return library->shelves(query, recent); });
        if (co_await isCancelled() || revision != revision_) co_return;
        shelves_ = std::move(found);
        loading_ = false;
        rebuildGrid();
    } catch (const CancellationError&) {
        // A newer reload took over.
    } catch (const std::exception& error) {
        // An outdated failure must not put an error over the state of the newer reload.
        if (revision != revision_) co_return;
        log::launcher().error("characters did not load: %{public}s", error.what());
        loading_ = false;
        loadError_ = std::string(loadFailed);
        changed_.notify();
    }
}

void CharacterPickerModel::rebuildGrid() {
    std::vector<CharacterShelf> visible;
    for (const CharacterShelf& shelf : shelves_) {
        // Without a query empty shelves are passed on too; in a search a shelf without matches is
        // left out.
        if (query_.empty() || !shelf.references.empty()) visible.push_back(shelf);
    }
    grid_ = CharacterGrid(visible, columns_, expanded_);
    // Otherwise the cursor keeps its row and column numbers, which may name another tile after a
    // new layout, so the selection is looked up again before observers are told.
    if (navigation_.row && grid_.lines.empty()) navigation_ = CharacterNavigation();
    syncSelection();
    changed_.notify();
}

void CharacterPickerModel::setColumns(std::int64_t columns) {
    columns = std::max<std::int64_t>(1, columns);
    if (columns == columns_) return;
    columns_ = columns;
    rebuildGrid();
}

// On a More tile, or with no item under the cursor, the selection becomes empty.
void CharacterPickerModel::syncSelection() {
    std::optional<CharacterEntry> entry;
    if (std::optional<CharacterGrid::Item> item = currentItem()) {
        if (std::optional<std::int64_t> reference = item->reference()) entry = this->entry(*reference);
    }
    selected_ = std::move(entry);
}

std::optional<CharacterGrid::Item> CharacterPickerModel::currentItem() const {
    return grid_.item(navigation_.row, navigation_.column);
}

std::optional<std::string> CharacterPickerModel::selectedLineID() const {
    // The row is signed, so both ends are checked before it is converted to an index.
    if (!navigation_.row || *navigation_.row < 0 || *navigation_.row >= static_cast<std::int64_t>(grid_.lines.size())) {
        return std::nullopt;
    }
    return grid_.lines[static_cast<std::size_t>(*navigation_.row)].id;
}

std::optional<CharacterEntry> CharacterPickerModel::entry(std::int64_t reference) const {
    auto it = libraries_.find(kind_);
    if (it == libraries_.end()) return std::nullopt;
    return it->second->entry(reference, query_, preferredVariants_);
}

std::vector<CharacterEntry> CharacterPickerModel::family(std::int64_t reference) const {
    if (kind_ != CharacterKind::emoji) return {};
    auto it = libraries_.find(kind_);
    if (it == libraries_.end()) return {};
    return it->second->family(reference);
}

std::size_t CharacterPickerModel::familySize(std::int64_t reference) const {
    if (kind_ != CharacterKind::emoji) return 0;
    auto it = libraries_.find(kind_);
    if (it == libraries_.end()) return 0;
    return it->second->familySize(reference);
}

void CharacterPickerModel::moveCursor(std::int64_t row, std::int64_t column) {
    navigation_.select(row, column);
    syncSelection();
    changed_.notify();
}

// An expansion lasts until the next reload, which clears the set; a change of columns keeps it.
void CharacterPickerModel::expand(const std::string& section) {
    if (expanded_.contains(section)) return;
    expanded_.insert(section);
    rebuildGrid();
}

void CharacterPickerModel::moveHorizontally(int step) {
    // A step the navigation does not take goes to the host as a move to another tab, without a
    // notification from here.
    if (!navigation_.horizontal(step, grid_.counts())) {
        host_.moveTab(step);
        return;
    }
    syncSelection();
    changed_.notify();
}

void CharacterPickerModel::moveVertically(int step) {
    navigation_.vertical(step, grid_.counts());
    syncSelection();
    changed_.notify();
}

void CharacterPickerModel::activate() {
    std::optional<CharacterGrid::Item> item = currentItem();
    if (!item) return;
    if (std::optional<std::string> section = item->moreShelf()) {
        expand(*section);
        return;
    }
    // An item that is no More tile must carry a reference, as it is dereferenced unchecked when
    // the selection is empty.
    std::optional<CharacterEntry> chosen = selected_ ? selected_ : entry(*item->reference());
    if (chosen) insert(*chosen, true);
}

void CharacterPickerModel::copyCurrent() {
    std::optional<CharacterGrid::Item> item = currentItem();
    if (!item || !item->isCharacter()) return;
    std::optional<CharacterEntry> chosen = selected_ ? selected_ : entry(*item->reference());
    if (chosen) insert(*chosen, false);
}

void CharacterPickerModel::insertSelected(bool paste) {
    if (paste) {
        activate();
    } else {
        copyCurrent();
    }
}

void CharacterPickerModel::insert(const CharacterEntry& entry, bool intoTarget) {
    // A refused sign-in ends here, before anything is recorded or the panel is hidden.
    if (!host_.requireSignIn()) return;
    const std::string glyph = entry.glyph;
    if (kind_ == CharacterKind::emoji) {
        preferredVariants_[CharacterCatalog::familyKey(glyph)] = glyph;
        DefaultsValue::Dictionary stored;
        for (const auto& [key, value] : preferredVariants_) stored.emplace(key, DefaultsValue(value));
        defaults_.set(variantsKey, std::move(stored));
    }
    // Only the list and its stored copy change; the shelves on show pick up the new recents at the
    // next reload.
    recent_ = CharacterCatalog::recording(glyph, recent_);
    DefaultsValue::Array recents;
    for (const std::string& g : recent_) recents.emplace_back(g);
    defaults_.set(recentKey(kind_), std::move(recents));

    // Taken while the panel is still up, because the target app and focus it holds are needed
    // after hiding.
    CaptureSnapshot snapshot = host_.snapshot();
    host_.hidePanel();
    if (intoTarget) {
        host_.insert(glyph, std::move(snapshot));
        return;
    }
    pasteboard_.setString(glyph);
    host_.returnFocus(snapshot.sourceApp, snapshot.focus);
}

void CharacterPickerModel::noteFirstLine() {
    if (!openedAt_) return;
    const MonotonicTime opened = *openedAt_;
    // Cleared at the first call, so the other lines coming on screen for the same opening log
    // nothing.
    openedAt_.reset();
    Clock& clock = loop_.clock();
    const double firstLine = milliseconds(clock.monotonicNow() - opened);
    const std::string kind(toString(kind_));
    const std::size_t lines = grid_.lines.size();
    const bool inMemory = libraries_.contains(kind_);
    // The posted job measures the second time when the loop gets to it. It captures values and the
    // loop's clock but not the model, so it does not depend on the model still existing.
    loop_.post([&clock, opened, firstLine, kind, lines, inMemory] {
        const double frame = milliseconds(clock.monotonicNow() - opened);
        log::launcher().notice(
            "picker opened: %{public}s, first line after %{public}.1f ms, frame committed after %{public}.1f ms, "
            "%{public}ld lines, catalogue in memory: %{public}d",
            kind, firstLine, frame, static_cast<long>(lines), inMemory);
    });
}

void CharacterPickerModel::startWarmUp() {
    // The flag is never reset, so a catalogue that failed to warm up is not retried here; opening
    // its tab loads it through search().
    if (warming_) return;
    warming_ = true;
    tasks_.spawn(warmUp());
}

Task<void> CharacterPickerModel::warmUp() {
    for (CharacterKind kind : kAllCharacterKinds) {
        Attempt<std::shared_ptr<const CharacterLibrary>> library =
            co_await attemptUnlessCancelled(store_->library(kind));
        if (library.value) {
            // A search may have stored the same kind during the wait; try_emplace then keeps that
            // library.
            libraries_.try_emplace(kind, std::move(*library.value));
        } else {
            log::launcher().error("character warm-up skipped %{public}s: %{public}s", toString(kind),
                                  failureText(library.failure).c_str());
        }
    }
    // Qt rasterises glyphs as they are first drawn and keeps no cache that drawing ahead would fill, so the
    // warm-up stops at having both catalogues in memory.
#if defined(__GLIBC__)
    // Decoding the data files leaves their scratch memory free inside the reading thread's heap, where nothing
    // else would reuse it while the app idles: it goes back to the system.
    malloc_trim(0);
#endif
}

}  // namespace orvan
