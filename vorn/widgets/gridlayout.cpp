/*
 * Saves and restores a header's column layout as a small text file: a "[layout]" line, a
 * "columns=N" count, then one "columnL=visual,width,hidden,title" line per logical column.
 * saveColumnLayout writes through QSaveFile, so the old file is replaced only when the whole text
 * is committed. restoreColumnLayout reads and checks every line before touching the header, then
 * applies order, visibility and widths together, so a rejected file changes nothing.
 */
#include "vorn/widgets/gridlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QStringList>
#include <vector>

namespace vorn {

namespace {

// Line breaks become spaces so a title never splits the one-line record it ends, and save and
// restore compare the same text.
QString title(const QHeaderView& header, int logical) {
    if (!header.model())
        return {};
    QString t = header.model()->headerData(logical, header.orientation(), Qt::DisplayRole).toString();
    return t.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

struct Section {
    int visual = -1;
    int width = 0;
    bool hidden = false;
};

} // namespace

bool saveColumnLayout(const QHeaderView& header, const QString& path) {
    // Creates the folder first, so the first save into a folder that does not yet exist can still
    // open the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QString text = QStringLiteral("[layout]\ncolumns=%1\n").arg(header.count());
    for (int logical = 0; logical < header.count(); ++logical) {
        // Hidden sections report width 0; the width they had stays Qt's to remember.
        text += QStringLiteral("column%1=%2,%3,%4,%5\n")
                    .arg(logical)
                    .arg(header.visualIndex(logical))
                    .arg(header.isSectionHidden(logical) ? 0 : header.sectionSize(logical))
                    .arg(header.isSectionHidden(logical) ? 1 : 0)
                    .arg(title(header, logical));
    }
    file.write(text.toUtf8());
    // Until commit the text sits in a temporary file; a failed commit returns false and leaves any
    // earlier layout file as it was.
    return file.commit();
}

bool restoreColumnLayout(QHeaderView& header, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const int count = header.count();
    int savedCount = -1;
    // Indexed by logical column; seen marks each column read, so a file that skips a column is
    // rejected below.
    std::vector<Section> sections(count);
    std::vector<bool> seen(count, false);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("columns")) {
            savedCount = value.toInt();
            continue;
        }
        if (!key.startsWith(QLatin1String("column")))
            continue;
        bool ok = false;
        // mid(6) skips "column"; the "columns" key was taken above, and an index outside the
        // header rejects the whole file.
        const int logical = key.mid(6).toInt(&ok);
        if (!ok || logical < 0 || logical >= count)
            return false;
        const QStringList parts = value.split(QLatin1Char(','));
        // The title is everything after the third comma, so a title holding commas still matches:
        // "column2=1,80,0,Qty, kg" gives "Qty, kg".
        if (parts.size() < 4 || value.section(QLatin1Char(','), 3) != title(header, logical))
            return false;
        Section& s = sections[logical];
        s.visual = parts[0].toInt(&ok);
        if (!ok || s.visual < 0 || s.visual >= count)
            return false;
        s.width = parts[1].toInt();
        s.hidden = parts[2].toInt() != 0;
        seen[logical] = true;
    }
    // savedCount stays -1 when the file has no columns line, which rejects it too.
    if (savedCount != count)
        return false;
    // Inverts logical to visual; two columns claiming one position fail, e.g. both saying visual
    // 1.
    std::vector<int> logicalAt(count, -1);
    for (int logical = 0; logical < count; ++logical) {
        if (!seen[logical] || logicalAt[sections[logical].visual] != -1)
            return false;
        logicalAt[sections[logical].visual] = logical;
    }
    // Filling positions from the left leaves settled ones alone: saved order 2,0,1 moves logical 2
    // to 0, then 0 to 1, and 1 is already last.
    for (int visual = 0; visual < count; ++visual)
        header.moveSection(header.visualIndex(logicalAt[visual]), visual);
    for (int logical = 0; logical < count; ++logical) {
        const Section& s = sections[logical];
        header.setSectionHidden(logical, s.hidden);
        // A hidden column or a saved width of 0 keeps the size Qt already holds for it.
        if (!s.hidden && s.width > 0)
            header.resizeSection(logical, s.width);
    }
    return true;
}

} // namespace vorn
