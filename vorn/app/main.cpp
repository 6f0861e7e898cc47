#include "gridspill/gridspill.h"
#include "vorn/app/startup.h"
#include "vorn/app/windows.h"
#include "vorn/shell/application.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/programfolder.h"

int main(int argc, char** argv) {
    vorn::Application app(argc, argv);
    app.setApplicationName("vorn");
    vorn::installChineseTranslation(app);
    vorn::setGridExcelExporter(&ExportToExcelDBGrideh);
    vorn::registerWindows();
    try {
        return vorn::runVorn(app, vorn::programFolder());
    } catch (const std::exception& e) {
        // A failure outside any window (the shared goods list at start-up) ends the program, shown first.
        vorn::ErrorDialog(QString::fromUtf8(e.what()));
        return 1;
    }
}
