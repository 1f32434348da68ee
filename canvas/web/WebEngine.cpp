#include "canvas/web/WebEngine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>

#include <cstdlib>
#include <string_view>

#include "canvas/bridge/CanvasFiles.h"
#include "canvas/bridge/CanvasPreviews.h"
#include "canvas/web/CanvasSchemes.h"
#include "os/log/Log.h"
#include "os/paths/AppModules.h"

// Qt Gui's context that the web engine's views share, exported for the engine but not declared in Qt's public
// headers.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace orvan {
namespace {

// The web engine reads the application's shared OpenGL context when it starts and as its first page is made.
// Made before the application, the application makes it; after, it is made here, just before the engine loads.
void shareContextForTheEngine() {
    if (qt_gl_global_share_context() != nullptr) return;
    if (QCoreApplication::instance() == nullptr) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return;
    }
    auto* context = new QOpenGLContext(qGuiApp);  // lives as long as the application
    context->create();
    qt_gl_set_global_share_context(context);
}

// The engine tells its start-up settings (the graphics it found, then "Init Parameters", one line each) at the
// info level of its own category, straight to standard error, the app's log. They are kept out unless the
// person asks for debug messages (ORVAN_LOG_LEVEL=debug); Qt's QT_LOGGING_RULES, read after these rules, still
// turns them on.
void quietEngineStartUp() {
    const char* level = std::getenv("ORVAN_LOG_LEVEL");
    if (level != nullptr && std::string_view(level) == "debug") return;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

}  // namespace

const web::EngineFunctions& webEngine() {
#ifdef ORVAN_WEB_ENGINE_MODULE
    constexpr const char* buildCopy = ORVAN_WEB_ENGINE_MODULE;
#else
    constexpr const char* buildCopy = "";
#endif
    static const web::EngineFunctions* functions = nullptr;
    if (functions != nullptr) return *functions;
    shareContextForTheEngine();
    quietEngineStartUp();
    std::string why;
    functions = loadAppModuleTable<web::EngineFunctionsFunction>(
        "liborvan_web_engine.so", buildCopy, web::kEngineFunctionsSymbol, web::kEngineModuleVersion, "web engine", why);
    if (functions == nullptr) {
        log::app().error("the web engine could not be loaded: %{public}s", why);
        throw WebEngineMissingError("Web pages cannot be shown: the web engine is not installed (" + why +
                                    "); reinstall the app");
    }
    // The private schemes must be known before the engine's first page.
    functions->registerSchemes({std::string(CanvasFiles::scheme), std::string(CanvasPreviews::scheme)});
    return *functions;
}

std::unique_ptr<web::Page> makeWebPage(web::PageSetup setup) {
    return std::unique_ptr<web::Page>(webEngine().makePage(std::move(setup)));
}

void registerCanvasSchemes() { (void)webEngine(); }

}  // namespace orvan
