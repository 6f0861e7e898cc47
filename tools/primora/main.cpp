/*
 * Starts the Qt application with Chinese translation and shows the initialisation window for the
 * program folder, using a default PgClient, until it is closed.
 */
#include "csh_window.h"
#include "vorn/shell/application.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/programfolder.h"

int main(int argc, char** argv) {
    vorn::Application app(argc, argv);
    app.setApplicationName("primora");
    vorn::installChineseTranslation(app);
    primora::Tform_csh window(vorn::programFolder());
    window.show();
    return app.exec();
}
