// Application entry: the audio environment, the engine, the application
// object, the main window (its start-up sequence runs before it is shown) and
// the message loop.
#include <exception>
#include <memory>

#include "app/application.h"
#include "app/main_window.h"
#include "audio/audio_stream.h"
#include "engine/engine.h"

int main(int argc, char** argv) {
    std::unique_ptr<vortane::Engine> engine;
    std::unique_ptr<vortane::Application> app;
    std::unique_ptr<TForm1> form;
    int status = 0;
    try {
        vortane::prepare_audio_environment();
        engine = std::make_unique<vortane::Engine>();
        app = std::make_unique<vortane::Application>(argc, argv);
        form = std::make_unique<TForm1>(*engine);
        Form1 = form.get();
        form->show();
        status = app->exec();
    } catch (const std::exception& e) {
        vortane::show_exception(e.what());
        status = 1;
    } catch (...) {
        vortane::show_exception("");
        status = 1;
    }
    // The window goes before the application object, and the stream closes
    // (with the engine) after both.
    Form1 = nullptr;
    form.reset();
    app.reset();
    engine.reset();
    return status;
}
