/*
 * Reads .xlsx files through libzip: zipEntry extracts one member, sheetCells maps the first
 * sheet's cells to typed strings through the shared-string table, and sheetRowCount counts its row
 * elements.
 */
#include "xlsx_peek.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>
#include <zip.h>

namespace vorntest {

QByteArray zipEntry(const QString& path, const char* name) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray bytes;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            // Sized from the entry's stat, then cut to what zip_fread returned.
            bytes.resize(static_cast<qsizetype>(st.size));
            bytes.resize(static_cast<qsizetype>(zip_fread(f, bytes.data(), st.size)));
            zip_fclose(f);
        }
    }
    zip_close(z);
    return bytes;
}

std::map<QString, QString> sheetCells(const QString& path) {
    QStringList strings;
    QXmlStreamReader sst(zipEntry(path, "xl/sharedStrings.xml"));
    // Every <t> of the shared-strings part is collected in order, so a string cell's index picks
    // its text.
    while (!sst.atEnd())
        if (sst.readNext() == QXmlStreamReader::StartElement && sst.name() == QLatin1String("t"))
            strings << sst.readElementText();
    std::map<QString, QString> cells;
    QXmlStreamReader xml(zipEntry(path, "xl/worksheets/sheet1.xml"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("c"))
            continue;
        const QString ref = xml.attributes().value("r").toString();
        const QString type = xml.attributes().value("t").toString();
        QString value;
        // Reads the cell's children, keeping the <v> text and skipping others such as formulas.
        while (xml.readNextStartElement())
            if (xml.name() == QLatin1String("v"))
                value = xml.readElementText();
            else
                xml.skipCurrentElement();
        // A string cell stores an index into the shared strings, e.g. t="s" with <v>2</v> gives
        // "s:" plus the third string; a cell without t gets "n:".
        if (type == QLatin1String("s"))
            cells[ref] = "s:" + strings.value(value.toInt());
        else
            cells[ref] = (type == QLatin1String("b") ? "b:" : "n:") + value;
    }
    return cells;
}

int sheetRowCount(const QString& path) {
    // A file without [Content_Types].xml, or no zip at all, counts as no .xlsx.
    if (zipEntry(path, "[Content_Types].xml").isEmpty())
        return -1;
    const QByteArray sheet = zipEntry(path, "xl/worksheets/sheet1.xml");
    // Counts the literal text "<row ", so a row element written without attributes is not counted.
    return sheet.isEmpty() ? -1 : int(sheet.count("<row "));
}

} // namespace vorntest
