/*
 * Turns the model's present state into plain values that can be compared and drawn. The model is
 * read through its const getters and nothing is kept between calls. The order of the sections
 * matters: PermissionsWindowModel::refreshRows takes the work rows at index 0 and the record rows
 * at index 1.
 */
#include "app/permissions/PermissionsContent.h"

#include "app/permissions/PermissionsWindowModel.h"

namespace orvan {

PermissionsContent PermissionsContent::of(const PermissionsWindowModel& model) {
    using Texts = PermissionsTexts;
    PermissionsContent c;
    c.title = model.moved() ? Texts::titleMoved : Texts::title;
    c.subtitle = model.moved() ? Texts::subtitleMoved : Texts::subtitle;
    const auto running = model.running();
    // Completion wins over a running request. With running 1 and neither section complete, work
    // shows waiting and record shows allow, but disabled, since allowEnabled is false for both
    // while running holds a value. An empty running equals no step.
    auto header = [&](bool complete, int step) {
        if (complete) return Header::allowed;
        return running == step ? Header::waiting : Header::allow;
    };

    Section work{.key = "work",
                 .title = Texts::workTitle,
                 .subtitle = Texts::workSubtitle,
                 .header = header(model.workComplete(), 1),
                 .allowEnabled = !running.has_value()};
    work.rows.push_back(
        {"accessibility", "accessibility", Texts::accessibility, Texts::accessibilityNote, model.trusted()});
    if (model.showsScreenRow()) {
        work.rows.push_back({"screenRecording", "rectangle.on.rectangle", Texts::screenRecording,
                             Texts::screenRecordingNote, model.screen()});
    }
    // The row exists only while the login item requires approval, so its mark is a constant false;
    // once approved, the row goes away.
    if (model.showsLoginRow())
        work.rows.push_back({"loginItems", "power", Texts::loginItems, Texts::loginItemsNote, false});
    c.sections.push_back(std::move(work));

    Section record{.key = "record",
                   .title = Texts::recordTitle,
                   .subtitle = Texts::recordSubtitle,
                   .header = header(model.recordingComplete(), 2),
                   .allowEnabled = !running.has_value()};
    record.rows.push_back({"microphone", "mic", Texts::microphone, Texts::microphoneNote,
                           model.microphone() == MicrophoneStatus::authorized});
    record.rows.push_back({"otherAppsSound", "waveform", Texts::otherAppsSound, Texts::otherAppsSoundNote,
                           model.meetingAudio() == SystemAudioPermission::granted});
    c.sections.push_back(std::move(record));
    return c;
}

}  // namespace orvan
