#pragma once

// A view's hook: a callback a view calls for what lies beyond it (what a button does in the rest of the app),
// which its module sets. A view test fills the hooks itself, so a hook the app forgets passes every view test
// and leaves a button that does nothing; so each hook carries its name and whether the view may go without it,
// and whoever shows the view can ask which hooks it has and which are set (`hooksOf`).
//
// A hook is declared either in a struct of hooks handed to a view, registered in the struct's `HookSet` (declared
// before them), which the view then adopts:
//
//     struct PageHooks {
//         ui::HookSet hooks;
//         ui::Hook<void()> signIn{hooks, "signIn"};
//         ui::Hook<void()> openSoundSettings{hooks, "openSoundSettings", ui::Optional{"no sound settings here"}};
//     };
//     PageView::PageView(PageHooks hooks) : hooks_(std::move(hooks)) { ui::adoptHooks(this, hooks_.hooks); }
//
// or as a member of a QObject, registered with it: `ui::Hook<void(int)> onPick{this, "onPick"};`.
// Either way it is set by assignment (`view->onPick = [...]`, `deps.signIn = ...`), called like the function it
// holds, and tested like one. It is never made from a callable, so an aggregate initializer cannot give a hook
// without its name. Main thread only.

#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;

namespace orvan::ui {

// Marks a hook the app may leave unset, saying what the view then leaves out or why that is right here (a
// string literal).
struct Optional {
    std::string_view reason;
};

class HookSet;

// What every hook has apart from its signature.
class HookBase {
public:
    std::string_view name() const { return name_; }
    // Why the hook may stay unset; empty for a hook that must be set.
    std::string_view optionalReason() const { return optional_.reason; }
    bool required() const { return optional_.reason.empty(); }
    bool isSet() const { return set_; }

protected:
    HookBase(std::string_view name, Optional optional) : name_(name), optional_(optional) {}
    HookBase(QObject* owner, std::string_view name, Optional optional);
    // A copy has the name and the state; it belongs to no object (a struct's copy lists it in its own set).
    HookBase(const HookBase& other) : name_(other.name_), optional_(other.optional_), set_(other.set_) {}
    HookBase& operator=(const HookBase& other) {
        set_ = other.set_;
        return *this;
    }
    ~HookBase();

    void setState(bool set) { set_ = set; }

private:
    friend class HookSet;
    friend struct HookRegistry;

    std::string_view name_;
    Optional optional_;
    bool set_ = false;
    QObject* owner_ = nullptr;  // the object it is a member of, if it is one's
};

// The hooks of one struct: each registers where it sits in the struct, so a copy of the struct lists its own.
class HookSet {
public:
    HookSet() = default;
    HookSet(const HookSet& other) : places_(other.places_) {}
    HookSet& operator=(const HookSet& other) {
        places_ = other.places_;
        return *this;
    }
    ~HookSet();

    // Calls `each` with every hook of the struct, in the order they are declared.
    template <class Each>
    void forEach(Each&& each) const {
        for (std::ptrdiff_t place : places_)
            each(*reinterpret_cast<const HookBase*>(reinterpret_cast<const char*>(this) + place));
    }

private:
    template <class>
    friend class Hook;
    friend struct HookRegistry;

    void add(const HookBase& hook) {
        places_.push_back(reinterpret_cast<const char*>(&hook) - reinterpret_cast<const char*>(this));
    }

    std::vector<std::ptrdiff_t> places_;
    mutable std::vector<QObject*> adopters_;  // the objects that list this set among their hooks
};

template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> : public HookBase {
public:
    using Function = std::function<R(Args...)>;

    Hook(HookSet& set, std::string_view name, Optional optional = {}) : HookBase(name, optional) { set.add(*this); }
    Hook(QObject* owner, std::string_view name, Optional optional = {}) : HookBase(owner, name, optional) {}
    Hook(const Hook&) = default;
    Hook& operator=(const Hook& other) {
        HookBase::operator=(other);
        function_ = other.function_;
        return *this;
    }

    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Hook> && std::is_assignable_v<Function&, F&&>) Hook& operator=(
        F&& function) {
        function_ = std::forward<F>(function);
        setState(static_cast<bool>(function_));
        return *this;
    }

    R operator()(Args... args) const { return function_(std::forward<Args>(args)...); }
    explicit operator bool() const { return static_cast<bool>(function_); }
    friend bool operator==(const Hook& hook, std::nullptr_t) { return !hook; }

    // What it holds. Assigned to a std::function (`f = hook`) or made into one directly (`member_(hook)`), a hook
    // is wrapped as a callable, and the wrapper is never empty even while the hook is unset: hand on
    // `hook.function()` there.
    const Function& function() const& { return function_; }
    // A hook given where a std::function is initialized from it (a parameter, `std::function f = hook`) passes
    // the function it holds, so unset stays unset.
    operator Function() const& { return function_; }
    operator Function() & { return function_; }
    operator Function() && { return std::move(function_); }

private:
    Function function_;
};

// Lists the hooks of `set` among those of `owner` for as long as both live.
void adoptHooks(QObject* owner, const HookSet& set);

// A hook an object has, as it stands now.
struct HookState {
    std::string_view name;
    std::string_view optionalReason;  // empty: required
    bool set = false;
};

// The hooks of the object itself (its members and the sets it adopted), not of its children.
std::vector<HookState> hooksOf(const QObject& object);

}  // namespace orvan::ui
