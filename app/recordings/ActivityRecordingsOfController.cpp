#include "app/recordings/ActivityRecordingsOfController.h"

#include <utility>

#include "base/async/RunLoop.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/library/ServerLibrary.h"

namespace orvan {

namespace {

Task<void> retryOnLibrary(std::shared_ptr<ServerLibrary> library, UUID recording) {
    if (library) co_await library->retryTranscription(recording);
}

}  // namespace

ActivityRecordingsOfController::ActivityRecordingsOfController(std::shared_ptr<RecordingsModel> controller,
                                                               const Observable& changes, RunLoop& loop)
    : controller_(std::move(controller)), changes_(changes), tasks_(loop) {}

ActivityRecordingsOfController::~ActivityRecordingsOfController() { tasks_.close(); }

void ActivityRecordingsOfController::windDown() { tasks_.close(); }

void ActivityRecordingsOfController::readWork(ActivityLocalWork& work) const { reading_.read(*controller_, work); }

void ActivityRecordingsOfController::removeFromQueue(UUID recording) {
    tasks_.spawn(controller_->removeFromQueue(recording));
}

void ActivityRecordingsOfController::cancelImport() { controller_->cancelImport(); }

bool ActivityRecordingsOfController::canRetryTranscription() const { return controller_->library().get() != nullptr; }

Task<void> ActivityRecordingsOfController::retryTranscription(UUID recording) {
    return retryOnLibrary(controller_->library().get(), recording);
}

}  // namespace orvan
