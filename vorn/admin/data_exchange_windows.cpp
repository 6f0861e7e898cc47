/*
 * Two windows over the exchange functions of data_exchange.h. The export window takes a folder
 * from a folder tree and passes it to exportDatabase, together with the template in the program
 * folder's data directory and a time stamp. The import window pairs the same kind of tree with a
 * list of the current folder's .db files and passes the chosen file to importDatabase. Both report
 * a refused right or an exchange error in a message and stay usable, and each disables its button
 * after one success. Both trees start in the program folder, or in the home folder when there is
 * none.
 */
#include "vorn/admin/data_exchange_windows.h"

#include "ledgero/newfunc.h"
#include "ledgero/scratch.h"
#include "ui_data_export.h"
#include "ui_data_import.h"
#include "vorn/admin/data_exchange.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/rights.h"

#include <QDir>
#include <QFileSystemModel>
#include <QScrollBar>
#include <memory>

namespace vorn {
namespace {

// A folder tree over the whole file system, standing on `start`.
QFileSystemModel* folderTree(QTreeView* view, const QString& start) {
    // The model is parented to the view, so it lives as long as the tree does.
    auto* model = new QFileSystemModel(view);
    // Only folders and drives are listed; files and the . and .. entries never are.
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // Watching from the file-system root lets any folder on any drive be reached by expanding.
    model->setRootPath(QDir::rootPath());
    view->setModel(model);
    // Only the name column stays; the size, type and date columns are hidden.
    for (int c = 1; c < model->columnCount(); ++c)
        view->hideColumn(c);
    // When start does not exist the index is invalid and the tree starts with no current folder,
    // so chosenFolder returns empty.
    const QModelIndex at = model->index(QDir::cleanPath(start));
    if (at.isValid()) {
        view->setCurrentIndex(at);
        view->scrollTo(at);
    }
    // The folders above the chosen one are read and sorted in the background and push it down as they
    // fill in, so the tree keeps it in sight until the user scrolls.
    auto following = std::make_shared<bool>(true);
    // Any scroll-bar action by the user clears the flag for good; the shared_ptr lets this lambda
    // and keepInSight, both outliving this function, see the same flag.
    QObject::connect(view->verticalScrollBar(), &QScrollBar::actionTriggered, view,
                     [following] { *following = false; });
    const auto keepInSight = [view, following] {
        if (*following && view->currentIndex().isValid())
            view->scrollTo(view->currentIndex());
    };
    // Each of these three signals can move the current row as listings arrive, so each one scrolls
    // back to it while the flag holds.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, keepInSight);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, keepInSight);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, keepInSight);
    return model;
}

QString programFolder() {
    // Empty while there is no main window; callers then start in the home folder.
    return fform1 ? fform1->EXEDIR : QString();
}

} // namespace

Tformvorn_sjdc::Tformvorn_sjdc(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Tformvorn_sjdc>()), programFolder_(programFolder()) {
    ui_->setupUi(this);
    // programFolder_ is read once at construction and also fixes the template path used by every
    // export from this window.
    folders_ = folderTree(ui_->dcml, programFolder_.isEmpty() ? QDir::homePath() : programFolder_);
    connect(ui_->Button1, &QPushButton::clicked, this, &Tformvorn_sjdc::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &QWidget::close);
}

Tformvorn_sjdc::~Tformvorn_sjdc() = default;

QString Tformvorn_sjdc::chosenFolder() const {
    const QModelIndex at = ui_->dcml->currentIndex();
    // Empty when no folder is current in the tree.
    return at.isValid() ? folders_->filePath(at) : QString();
}

void Tformvorn_sjdc::chooseFolder(const QString& folder) {
    // The path is cleaned first so that trailing separators or ".." parts still match the model's
    // own paths.
    ui_->dcml->setCurrentIndex(folders_->index(QDir::cleanPath(folder)));
}

void Tformvorn_sjdc::Button1Click() {
    QString written;
    try {
        // Only RightRefused and ExchangeError are caught here; any other exception leaves
        // Button1Click.
        written = admin::exportDatabase(VORN_DATA->AC_VORNZ, loggedInOperator(),
                                        programFolder_ + "data/" + ledgero::scratch::kExportTemplate,
                                        chosenFolder(), ledgero::GETDATETIME());
    } catch (const RightRefused&) {
        ShowNotice(noRightText(), this);
        return;
    } catch (const admin::ExchangeError& e) {
        ErrorDialog(QString::fromUtf8("导出失败: ") + e.message(), this);
        return;
    }
    ui_->Button1->setEnabled(false); // one export per opening of the window
    ShowNotice(QString::fromUtf8("导出成功!\n文件: ") + QDir::toNativeSeparators(written), this);
}

Tformvorn_sjdr::Tformvorn_sjdr(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Tformvorn_sjdr>()) {
    ui_->setupUi(this);
    const QString start = programFolder().isEmpty() ? QDir::homePath() : programFolder();
    folders_ = folderTree(ui_->dcml, start);
    files_ = new QFileSystemModel(this);
    files_->setFilter(QDir::Files);
    files_->setNameFilters({"*.db"});
    // Files that do not match *.db are hidden rather than shown greyed out.
    files_->setNameFilterDisables(false);
    ui_->FL->setModel(files_);
    // Called before the currentChanged connection exists, so the file list's first root is set
    // here and not by that handler.
    chooseFolder(start);
    connect(ui_->dcml->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& at) {
                // setRootPath returns the index of the new root, so the list shows exactly the
                // folder now current in the tree.
                ui_->FL->setRootIndex(files_->setRootPath(folders_->filePath(at)));
            });
    connect(ui_->Button1, &QPushButton::clicked, this, &Tformvorn_sjdr::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &QWidget::close);
}

Tformvorn_sjdr::~Tformvorn_sjdr() = default;

void Tformvorn_sjdr::chooseFolder(const QString& folder) {
    ui_->dcml->setCurrentIndex(folders_->index(QDir::cleanPath(folder)));
    // The list's root is set here as well, so it follows even when the tree's current folder stays
    // the same and no currentChanged is emitted.
    ui_->FL->setRootIndex(files_->setRootPath(QDir::cleanPath(folder)));
}

void Tformvorn_sjdr::chooseFile(const QString& path) {
    ui_->FL->setCurrentIndex(files_->index(QDir::cleanPath(path)));
}

QString Tformvorn_sjdr::chosenFile() const {
    const QModelIndex at = ui_->FL->currentIndex();
    // A folder row never counts as a chosen file.
    return at.isValid() && !files_->isDir(at) ? files_->filePath(at) : QString();
}

void Tformvorn_sjdr::Button1Click() {
    const QString source = chosenFile();
    // With no file chosen the import stops here, before importDatabase is called.
    if (source.isEmpty()) {
        ShowNotice(QString::fromUtf8("请选择要导入的文件！"), this);
        return;
    }
    try {
        admin::importDatabase(VORN_DATA->AC_VORNZ, loggedInOperator(), source);
    } catch (const RightRefused&) {
        ShowNotice(noRightText(), this);
        return;
    } catch (const admin::ExchangeError& e) {
        ErrorDialog(QString::fromUtf8("导入失败: ") + e.message(), this);
        return;
    }
    ui_->Button1->setEnabled(false); // one import per opening of the window
    ShowNotice(QString::fromUtf8("导入成功!"), this);
}

} // namespace vorn
