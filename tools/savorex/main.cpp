/*
 * Starts the backup and restore tool: sets up the application and its Chinese translation, builds
 * the window on the program folder, then runs the event loop.
 */
#include "backup_window.h"
#include "vorn/shell/application.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/programfolder.h"

int main(int argc, char** argv) {
    vorn::Application app(argc, argv);
    app.setApplicationName("savorex");
    vorn::installChineseTranslation(app);
    savorex::TForm1 window(vorn::programFolder());
    // FormCreate runs before show, so a failed start ends with exit code 1 and the window never
    // appears.
    if (!window.FormCreate())
        return 1;
    window.show();
    return app.exec();
}
