// Application entry: the audio environment, the application object, the main
// window (its start-up sequence runs before it is shown) and the message loop.
#include <exception>
#include <memory>

#include "application.h"
#include "audio/audio_stream.h"
#include "main_window.h"

int main(int argc, char** argv) {
    std::unique_ptr<vortane::Application> app;
    std::unique_ptr<TForm1> form;
    try {
        vortane::prepare_audio_environment();
        app = std::make_unique<vortane::Application>(argc, argv);
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->show();
        app->exec();
    } catch (const std::exception& e) {
        vortane::show_exception(e.what());
    } catch (...) {
        vortane::show_exception("");
    }
    // The window goes before the application object.
    Form1 = nullptr;
    form.reset();
    return 0;
}
