#include "vorn/widgets/programfolder.h"

#include <QCoreApplication>
#include <QDir>

namespace vorn {

QString programFolder() {
    QString folder = qEnvironmentVariable("VORN_HOME");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace vorn
