/*
 * Plans what to send next and what is still outstanding, by comparing a manifest's ranges and gaps
 * with the sets of durable and committed ids. The checkpoint walk takes its durable set from the
 * caller, while the waiting lists and sections use the manifest's own. The walk relies on the
 * stored order; the functions that sort do so on copies, so the manifest is not changed.
 */
#include "recordings/live/LiveCheckpointPlan.h"

#include <algorithm>

namespace orvan::LiveCheckpointPlan {

namespace {

bool byStart(const AudioRange& a, const AudioRange& b) { return a.startSample < b.startSample; }

}  // namespace

std::vector<Part> parts(const RecordingManifest& manifest) {
    std::vector<Part> out;
    out.reserve(manifest.ranges.size() + manifest.gaps.size());
    for (const AudioRange& r : manifest.ranges) out.push_back(Part{r, r.startSample, r.endSample});
    for (const TimelineGap& g : manifest.gaps) out.push_back(Part{g, g.startSample, g.endSample});
    // Ranges were pushed first, so stability alone puts a range ahead of a gap with the same
    // start, the tie rule that next also follows.
    std::stable_sort(out.begin(), out.end(), [](const Part& a, const Part& b) { return a.start < b.start; });
    return out;
}

// With the mark at 0, durable ranges 0-100 and 150-200 and a gap 100-150, the walk takes range,
// gap, range and ends at 200. If the second range is not durable, it ends at 150.
std::optional<LiveCheckpointBody> next(const RecordingManifest& manifest, const std::set<UUID>& durable,
                                       const LiveCheckpointMark& acknowledged, bool paused, bool pausedAcknowledged,
                                       std::int64_t writerEpoch) {
    const std::vector<AudioRange>& ranges = manifest.ranges;
    const std::vector<TimelineGap>& gaps = manifest.gaps;
    const std::int64_t from = acknowledged.totalSamples;
    // Everything before these ends at or before the mark: the walk skips it all.
    auto r =
        std::partition_point(ranges.begin(), ranges.end(), [from](const AudioRange& x) { return x.endSample <= from; });
    // The binary search needs end samples that never decrease along each list.
    auto g =
        std::partition_point(gaps.begin(), gaps.end(), [from](const TimelineGap& x) { return x.endSample <= from; });
    std::int64_t cursor = from;
    std::vector<LiveCheckpointBody::RangePart> rangeParts;
    std::vector<LiveCheckpointBody::GapPart> gapParts;
    for (;;) {
        // The next part in timeline order: the earlier start, a range first on a tie.
        const bool haveRange = r != ranges.end();
        const bool haveGap = g != gaps.end();
        if (!haveRange && !haveGap) break;
        const bool takeRange = haveRange && (!haveGap || r->startSample <= g->startSample);
        if (takeRange) {
            // Already covered by parts taken before it: passed over without ending the walk.
            if (r->endSample <= cursor) {
                ++r;
                continue;
            }
            // A range is taken whole or not at all, because its id and hash go with it; it must
            // start exactly at the cursor. Stopping at the limit loses nothing, as the next call
            // continues from the new mark.
            if (r->startSample != cursor || !durable.contains(r->id) || rangeParts.size() >= partLimit) break;
            rangeParts.push_back({r->id, r->startSample, r->endSample, r->sha256});
            cursor = r->endSample;
            ++r;
        } else {
            if (g->endSample <= cursor) {
                ++g;
                continue;
            }
            if (g->startSample > cursor || gapParts.size() >= partLimit) break;
            // A gap, unlike a range, can be trimmed: with the cursor at 100, a gap 80-150 is sent
            // as 100-150.
            gapParts.push_back({std::max(cursor, g->startSample), g->endSample, g->kind});
            cursor = g->endSample;
            ++g;
        }
    }
    // A changed paused flag alone is enough for a body, which then has no parts and equal start
    // and end.
    if (cursor == from && paused == pausedAcknowledged) return std::nullopt;
    LiveCheckpointBody body;
    body.writerEpoch = writerEpoch;
    // Derived from the acknowledged mark, so asking again before an acknowledgement gives the same
    // revision.
    body.revision = acknowledged.revision + 1;
    body.fromSample = from;
    body.totalSamples = cursor;
    body.ranges = std::move(rangeParts);
    body.gaps = std::move(gapParts);
    body.paused = paused;
    return body;
}

Waiting waiting(const RecordingManifest& manifest) {
    Waiting out;
    for (const AudioRange& range : manifest.ranges) {
        // Durability is tested first, so a range missing from the durable set waits for upload
        // even if it is listed as committed.
        if (!manifest.durableRangeIDs.contains(range.id)) {
            out.waitingUpload.push_back(range);
        } else if (!manifest.committedRangeIDs.contains(range.id)) {
            out.waitingTranscription.push_back(range);
        }
    }
    return out;
}

std::vector<Section> sections(const RecordingManifest& manifest, std::int64_t split) {
    // Stored order is timeline order; a copy is sorted only when the manifest says otherwise.
    const std::vector<AudioRange>* ordered = &manifest.ranges;
    // Declared outside the branch because ordered may point to it during the loop below.
    std::vector<AudioRange> sorted;
    if (!std::is_sorted(manifest.ranges.begin(), manifest.ranges.end(), byStart)) {
        sorted = manifest.ranges;
        std::stable_sort(sorted.begin(), sorted.end(), byStart);
        ordered = &sorted;
    }
    std::vector<Section> out;
    std::optional<Section> open;
    for (const AudioRange& range : *ordered) {
        // A committed range does not close the open section; only distance does. With a section
        // ending at 100 and a committed range 100-150, a range starting at 150 still joins if
        // split is at least 50.
        if (manifest.committedRangeIDs.contains(range.id)) continue;
        const std::int64_t sent = manifest.durableRangeIDs.contains(range.id) ? 1 : 0;
        // Overlapping ranges give a negative distance and so join when split is 0 or more.
        if (open && range.startSample - open->endSample <= split) {
            open->total += 1;
            open->sent += sent;
            open->endSample = range.endSample;
            continue;
        }
        if (open) out.push_back(*open);
        open = Section{range.startSample, range.endSample, 1, sent};
    }
    // The last section has no successor to push it out; with nothing uncommitted there is none.
    if (open) out.push_back(*open);
    return out;
}

}  // namespace orvan::LiveCheckpointPlan
