#pragma once

// The web engine behind every web page of the app, loaded with the first page (the module in
// canvas/web/engine): Qt WebEngine, Chromium and the OpenGL context the engine makes as it starts stay out of
// the app's start. Loading it registers the app's private schemes. Main thread only.

#include <memory>

#include "base/Error.h"
#include "canvas/web/engine/WebEngineModule.h"

namespace orvan {

class WebEngineMissingError : public Error {
public:
    using Error::Error;
};

// The module's functions, loaded once; WebEngineMissingError when no copy of it serves (looked for again at the
// next call).
const web::EngineFunctions& webEngine();

// A new page; WebEngineMissingError when the engine cannot be loaded.
std::unique_ptr<web::Page> makeWebPage(web::PageSetup setup);

}  // namespace orvan
