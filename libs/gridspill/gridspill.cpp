/*
 * Turns what a QTableView shows into an .xlsx file written with libxlsxwriter, then reopened and
 * patched with libzip. writeXlsx picks the visible logical columns in screen order and reads
 * per-column number formats and decimals from a view property. It writes title lines, captions,
 * every visible row (after fetchAll) and an optional footer, each value through writeValue, which
 * picks the cell type from the QVariant's type. Figures are first rounded by roundedTo and
 * decimalText to the decimals their column shows. Only after workbook_close has saved the file
 * does shortenNumbers rewrite the sheet's number texts; exportGrid wraps it all in a save dialog.
 */
#include "gridspill/gridspill.h"

#include <QAbstractProxyModel>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <xlsxwriter.h>
#include <zip.h>

namespace gridspill {
namespace {

// Excel refuses longer cell texts.
constexpr int kMaxCellText = 32767;
// The significant digits every double keeps of a decimal.
constexpr int kKeptDigits = 15;

// The four shared styles, created on the workbook in writeXlsx; bold serves the first title line,
// the captions and footer texts.
struct Formats {
    lxw_format* bold;
    lxw_format* date;
    lxw_format* dateTime;
    lxw_format* time;
};

// lxw_workbook_free discards a workbook without saving it, so an early return from writeXlsx
// leaves no file; the successful path releases the pointer to workbook_close instead.
struct WorkbookDeleter {
    void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

// Only these arithmetic types count, so a Bool or a QString such as "00012" never becomes a number
// cell through this test.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Milliseconds become a fraction of the second, so 12:00:00.250 gives second 0.25; an invalid date
// gives year, month and day 0 for the time-only cells.
lxw_datetime toLxw(const QDate& d, const QTime& t) {
    if (!d.isValid())
        return lxw_datetime{0, 0, 0, t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

// Excel dates start in 1900; earlier or later ones go out as text.
bool excelDate(const QDate& d) {
    // A date such as 1800-01-01 fails here and falls through to writeValue's text branch, reading
    // "1800-01-01".
    return d.isValid() && d.year() >= 1900 && d.year() <= 9999;
}

// Writes one cell by the first rule that fits. Invalid, null, non-finite and empty-text values get
// no cell. Numbers take numberFormat when given, else textFormat (plain or bold). In a formatted
// column, a text that parses as a number is written as a number. Then come booleans, dates and
// date-times in range, and valid times; everything else is written as text. The library's error is
// returned for the caller to keep.
lxw_error writeValue(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QVariant& v, const Formats& f,
                     lxw_format* textFormat, lxw_format* numberFormat = nullptr) {
    if (!v.isValid() || v.isNull())
        return LXW_NO_ERROR;
    // NaN and infinities leave the cell empty instead of reaching the library.
    if (isNumber(v) && !std::isfinite(v.toDouble()))
        return LXW_NO_ERROR;
    if (isNumber(v))
        return worksheet_write_number(ws, row, col, v.toDouble(), numberFormat ? numberFormat : textFormat);
    // Only a column with its own number format reads text as a number, so " 1.25 " there becomes
    // 1.25, while "0012" in a General column stays text.
    if (numberFormat && v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return worksheet_write_number(ws, row, col, d, numberFormat);
    }
    if (v.typeId() == QMetaType::Bool)
        return worksheet_write_boolean(ws, row, col, v.toBool(), textFormat);
    if (v.typeId() == QMetaType::QDate && excelDate(v.toDate())) {
        lxw_datetime dt = toLxw(v.toDate(), QTime(0, 0));
        return worksheet_write_datetime(ws, row, col, &dt, f.date);
    }
    if (v.typeId() == QMetaType::QDateTime && excelDate(v.toDateTime().date())) {
        lxw_datetime dt = toLxw(v.toDateTime().date(), v.toDateTime().time());
        return worksheet_write_datetime(ws, row, col, &dt, f.dateTime);
    }
    if (v.typeId() == QMetaType::QTime && v.toTime().isValid()) {
        lxw_datetime dt = toLxw(QDate(), v.toTime()); // year, month and day 0: a time of day alone
        return worksheet_write_datetime(ws, row, col, &dt, f.time);
    }
    // Remaining types, out-of-range dates included, use QVariant's text, capped at kMaxCellText
    // characters; "=1+1" is written as a string, never as a formula.
    const QString text = v.toString().left(kMaxCellText);
    if (text.isEmpty())
        return LXW_NO_ERROR;
    return worksheet_write_string(ws, row, col, text.toUtf8().constData(), textFormat);
}

// Excel's General format shows a number of more digits than this in powers of ten.
constexpr int kGeneralDigits = 11;
// Excel's widest column, in characters.
constexpr double kWidestColumn = 255;

// The number a cell holds: a number, or with `formatted` a text that reads as one, as writeValue
// writes it.
bool numberIn(const QVariant& v, bool formatted, double* number) {
    // Makes the same choice writeValue makes, so the widths measured in writeXlsx belong to values
    // that are really written as numbers.
    bool ok = isNumber(v);
    if (ok)
        *number = v.toDouble();
    else if (formatted && v.typeId() == QMetaType::QString)
        *number = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(*number);
}

// The most decimals a plain number format shows ("0.00": 2, "0.00##": 4); -1 for any other format.
int formatDecimals(const QByteArray& format) {
    // Worked: "0.00##" splits into whole "0" and fraction "00##"; its two leading zeros and two
    // '#' fill it, so the result is 4. "#,##0.00" fails on its whole part and "0." on its empty
    // fraction, both giving -1; "0" gives 0.
    const int dot = format.indexOf('.');
    const QByteArray whole = dot < 0 ? format : format.left(dot);
    const QByteArray fraction = dot < 0 ? QByteArray() : format.mid(dot + 1);
    qsizetype zeros = 0;
    while (zeros < fraction.size() && fraction.at(zeros) == '0')
        ++zeros;
    if (whole != "0" || fraction.count('#') != fraction.size() - zeros || (dot >= 0 && fraction.isEmpty()))
        return -1;
    return int(fraction.size());
}

// A number cell holds the value the grid shows, not the binary residue of a sum behind it.
QVariant roundedTo(const QVariant& v, int decimals) {
    // Non-numbers, and every value when decimals < 0, pass through unchanged, so "abc" stays text.
    // A number or numeric text comes back as the double of decimalText's string: 74.40000000000001
    // at 2 gives 74.4, "3.456" gives 3.46.
    if (decimals < 0)
        return v;
    bool ok = isNumber(v);
    double d = ok ? v.toDouble() : 0;
    if (!ok && v.typeId() == QMetaType::QString)
        d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return v;
    return decimalText(d, decimals).toDouble();
}

// The workbook library writes numbers with 16 significant digits, so 74.4 reads "74.40000000000001" in
// the sheet. Each number cell of the written sheet gets the shortest text of the same value instead.
bool shortenNumbers(const QString& path, QString* why) {
    // Works on the saved archive. It reads the sheet entry and replaces each untyped cell's <v>
    // text with the shortest text that reads back as the same double, upper-cased so an exponent
    // shows "E", then writes the entry back. On failure the archive is discarded, leaving the file
    // as the library wrote it, and `why` gets the reason.
    constexpr char kSheet[] = "xl/worksheets/sheet1.xml";
    int err = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), 0, &err);
    if (!archive) {
        *why = QStringLiteral("Cannot reopen the workbook");
        return false;
    }
    const auto give_up = [&](const QString& reason) {
        zip_discard(archive);
        *why = reason;
        return false;
    };
    zip_stat_t st;
    // The stat gives the entry size that the buffer below is allocated with before reading.
    zip_file_t* file = zip_stat(archive, kSheet, 0, &st) == 0 ? zip_fopen(archive, kSheet, 0) : nullptr;
    if (!file)
        return give_up(QStringLiteral("The workbook has no sheet"));
    QByteArray xml(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, xml.data(), st.size);
    zip_fclose(file);
    // A short read gives up rather than writing back a truncated sheet.
    if (read != static_cast<zip_int64_t>(st.size))
        return give_up(QStringLiteral("Cannot read the sheet"));

    // Number cells are those without a type attribute: <c r="B2" s="3"><v>74.40000000000001</v></c>.
    static const QRegularExpression numberCell(
        QStringLiteral("(<c r=\"[A-Z]+\\d+\"(?: s=\"\\d+\")?><v>)([^<]+)(</v>)"));
    const QString text = QString::fromUtf8(xml);
    QString out;
    out.reserve(text.size());
    // `done` marks how far `text` has been copied into `out`; each match first copies the gap up
    // to its value, the cell's opening tags included.
    qsizetype done = 0;
    for (auto it = numberCell.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const double value = m.captured(2).toDouble(&ok);
        out += QStringView(text).mid(done, m.capturedStart(2) - done);
        // A value that does not parse is kept as written.
        out += ok ? QString::number(value, 'g', QLocale::FloatingPointShortest).toUpper() : m.captured(2);
        done = m.capturedEnd(2);
    }
    out += QStringView(text).mid(done);
    const QByteArray shortened = out.toUtf8();
    // The bytes stay with `shortened` until the archive is written below.
    zip_source_t* source =
        zip_source_buffer(archive, shortened.constData(), static_cast<zip_uint64_t>(shortened.size()), 0);
    // When zip_file_add fails, the source still belongs to the caller and is freed here.
    if (!source || zip_file_add(archive, kSheet, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        if (source)
            zip_source_free(source);
        return give_up(QStringLiteral("Cannot rewrite the sheet"));
    }
    // zip_close is where the replaced entry is actually written; when it fails, the archive is
    // discarded and the library's message becomes the reason.
    if (zip_close(archive) < 0) {
        *why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

QString failure(lxw_error e) {
    return QString::fromUtf8(lxw_strerror(e));
}

// The rows a model and the models under it hold: a proxy may hide the rows a fetch brought.
qint64 rowsHeld(const QAbstractItemModel& model, const QModelIndex& parent) {
    // Sums row counts down a proxy chain, asking each source at the mapped parent. A filter proxy
    // that shows none of its source's fetched rows still reports the source's count, so fetchAll
    // sees a fetch that brought only hidden rows as progress.
    qint64 rows = model.rowCount(parent);
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(&model);
    if (proxy && proxy->sourceModel())
        rows += rowsHeld(*proxy->sourceModel(), proxy->mapToSource(parent));
    return rows;
}

} // namespace

// Calls fetchMore until the model reports nothing more, or until a fetch leaves rowsHeld
// unchanged.
void fetchAll(QAbstractItemModel& model, const QModelIndex& parent) {
    while (model.canFetchMore(parent)) {
        const qint64 before = rowsHeld(model, parent);
        model.fetchMore(parent);
        if (rowsHeld(model, parent) == before)
            return;
    }
}

// Rounds on the decimal digits rather than the binary value. Worked: 2.675 at 2 prints as
// 2.67500000000000e+00, giving point 1 and kept 3; the digit after "267" is 5, so the result is
// "2.68". 999.995 at 2 carries past the first digit: "99999" becomes "00000", a '1' is prepended
// and point moves to 4, so "1000.00". NaN and infinities come back as QString::number's text.
QString decimalText(double value, int decimals) {
    if (!std::isfinite(value))
        return QString::number(value);
    // Negative decimals count as 0.
    decimals = std::max(decimals, 0);
    // The value's decimal, "d.dddde±x": to 15 significant digits, as PostgreSQL reads a double into a
    // numeric, the digits a double always keeps without the binary residue below them. Where those
    // stop short of the decimals asked (cents from 10^13 on), the shortest decimal that reads back as
    // the value: every digit a typed number was stored with, 12345678901234.56 and not .6.
    const auto scientificText = [](double magnitude, std::optional<int> precision) {
        char buffer[32];
        const auto written = precision ? std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                       std::chars_format::scientific, *precision)
                                       : std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                       std::chars_format::scientific);
        return QString::fromLatin1(buffer, written.ptr - buffer);
    };
    QString scientific = scientificText(std::abs(value), kKeptDigits - 1);
    qsizetype e = scientific.indexOf(QLatin1Char('e'));
    // Exponent + 1 is the number of integer digits. For 12345678901234.56 at 2 they need 13 + 1 +
    // 2 = 16 digits, more than 15, so the shortest text "1.234567890123456e+13" is used and the
    // digits end exactly at the cents.
    if (scientific.mid(e + 1).toInt() + 1 + decimals > kKeptDigits) {
        scientific = scientificText(std::abs(value), std::nullopt);
        e = scientific.indexOf(QLatin1Char('e'));
    }
    QString digits = scientific.left(e).remove(QLatin1Char('.'));
    qsizetype point = scientific.mid(e + 1).toInt() + 1; // digits before the decimal point
    // Values below 1 get leading zeros: 0.125 has exponent -1, so point is 0 and one '0' is
    // prepended, making "0125…" with point 1.
    if (point < 1) {
        digits.prepend(QString(1 - point, QLatin1Char('0')));
        point = 1;
    }
    // Half away from zero on that decimal.
    const qsizetype kept = point + decimals;
    // The digit just past the kept ones decides; a shortest-form string that ends before it has no
    // such digit and never rounds up.
    const bool up = digits.size() > kept && digits.at(kept) >= QLatin1Char('5');
    // Pads with zeros where the digits run out: 9999999999999998 at 2 decimals has 16 digits
    // padded to 18, giving "9999999999999998.00".
    digits = digits.left(kept).leftJustified(kept, QLatin1Char('0'));
    // Carries leftwards; a carry past the first digit prepends '1' and widens the integer part by
    // one.
    for (qsizetype i = digits.size() - 1; up; --i) {
        if (i < 0) {
            digits.prepend(QLatin1Char('1'));
            ++point;
            break;
        }
        const bool carry = digits.at(i) == QLatin1Char('9');
        digits[i] = carry ? QLatin1Char('0') : QChar(digits.at(i).unicode() + 1);
        if (!carry)
            break;
    }
    if (decimals > 0)
        digits.insert(point, QLatin1Char('.'));
    // A result of zeros only drops the sign, so -0.001 at 2 decimals reads "0.00", not "-0.00".
    const bool zero = digits.count(QLatin1Char('0')) + digits.count(QLatin1Char('.')) == digits.size();
    return value < 0 && !zero ? QLatin1Char('-') + digits : digits;
}

bool writeXlsx(const QTableView& view, const QString& path, QString* error) {
    return writeXlsx(view, path, SheetOptions{}, error);
}

bool writeXlsx(const QTableView& view, const QString& path, const SheetOptions& options, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // workbook_new only prepares the workbook; nothing is saved until workbook_close, so each
    // early return below leaves no file.
    std::unique_ptr<lxw_workbook, WorkbookDeleter> wb(workbook_new(QFile::encodeName(path).constData()));
    if (!wb)
        return fail(QStringLiteral("Cannot create a workbook"));
    const QByteArray sheetName = options.sheetName.toUtf8();
    // An empty name passes null, which gives the library's default sheet name.
    lxw_worksheet* ws =
        workbook_add_worksheet(wb.get(), sheetName.isEmpty() ? nullptr : sheetName.constData());
    Formats f{workbook_add_format(wb.get()), workbook_add_format(wb.get()), workbook_add_format(wb.get()),
              workbook_add_format(wb.get())};
    if (!ws || !f.bold || !f.date || !f.dateTime || !f.time)
        return fail(QStringLiteral("Cannot create a workbook"));
    format_set_bold(f.bold);
    format_set_num_format(f.date, "yyyy-mm-dd");
    format_set_num_format(f.dateTime, "yyyy-mm-dd hh:mm:ss");
    format_set_num_format(f.time, "hh:mm:ss");

    QAbstractItemModel* model = view.model();
    std::vector<int> columns; // logical indexes in on-screen order
    if (model) {
        const QHeaderView* header = view.horizontalHeader();
        // Walks visual positions and records their logical indexes, skipping hidden sections, so a
        // moved column lands where the user sees it.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (logical >= 0 && !header->isSectionHidden(logical))
                columns.push_back(logical);
        }
    }
    // Numbers keep the format the grid shows them in: one format per column, a bold one for the
    // footer.
    const QVariantList numberFormats = view.property(kNumberFormatsProperty).toList();
    // For each visible column: a normal and a bold footer format, both null for General, and the
    // decimals formatDecimals finds, -1 when none are fixed.
    std::vector<lxw_format*> cellFormats(columns.size(), nullptr), footerFormats(columns.size(), nullptr);
    std::vector<int> decimals(columns.size(), -1);
    for (size_t c = 0; c < columns.size(); ++c) {
        // value() gives an invalid entry past the list's end; its empty text counts as General.
        const QByteArray format = numberFormats.value(columns[c]).toString().toUtf8();
        if (format.isEmpty() || format == "General")
            continue;
        decimals[c] = formatDecimals(format);
        cellFormats[c] = workbook_add_format(wb.get());
        footerFormats[c] = workbook_add_format(wb.get());
        if (!cellFormats[c] || !footerFormats[c])
            return fail(QStringLiteral("Cannot create a workbook"));
        format_set_num_format(cellFormats[c], format.constData());
        format_set_num_format(footerFormats[c], format.constData());
        format_set_bold(footerFormats[c]);
    }
    // Holds the first library error: put and putFigure skip every write once it is set, and the
    // row and width loops stop on it.
    lxw_error e = LXW_NO_ERROR;
    // A figure is shown whole: its column is made wide enough for it, and a long number of a column
    // without a format of its own gets one, as Excel would show it in powers of ten.
    std::vector<double> widths(columns.size(), 0);
    std::map<std::pair<int, bool>, lxw_format*> wholeFormats; // by decimals, bold
    // Creates each fixed-decimal format once per (decimals, bold) pair and reuses it, e.g. (2,
    // false) is "0.00" and (0, true) a bold "0". A failed allocation returns null, and the cell
    // then falls back to its plain format.
    const auto wholeFormat = [&](int places, bool bold) {
        lxw_format*& format = wholeFormats[{places, bold}];
        if (!format) {
            format = workbook_add_format(wb.get());
            if (format) {
                const QByteArray code = places > 0 ? "0." + QByteArray(places, '0') : QByteArray("0");
                format_set_num_format(format, code.constData());
                if (bold)
                    format_set_bold(format);
            }
        }
        return format;
    };
    // Measures a figure as the grid shows it and widens its column to that text plus two
    // characters, then writes it. In a column without its own format, a figure of more than 11
    // characters, minus sign not counted, gets a fixed format with the decimals its text shows. So
    // 246913578024680 gets "0", -123456789012.34 (15 characters without the sign) gets "0.00", and
    // 12.5 stays General. Bold cells get the bold variant.
    const auto putFigure = [&](lxw_row_t row, size_t col, const QVariant& v, lxw_format* format,
                               lxw_format* numberFormat) {
        if (e != LXW_NO_ERROR)
            return;
        double number = 0;
        if (numberIn(v, numberFormat != nullptr, &number)) {
            const QString shown = decimals[col] >= 0
                                      ? decimalText(number, decimals[col])
                                      : QString::number(number, 'f', QLocale::FloatingPointShortest);
            widths[col] = std::max(widths[col], shown.size() + 2.0);
            if (!numberFormat && shown.size() - (number < 0) > kGeneralDigits) {
                const qsizetype point = shown.indexOf(QLatin1Char('.'));
                numberFormat = wholeFormat(point < 0 ? 0 : int(shown.size() - point - 1), format == f.bold);
            }
        }
        e = writeValue(ws, row, static_cast<lxw_col_t>(col), v, f, format, numberFormat);
    };
    // Writes cells that are not figures, such as titles and captions, without measuring them.
    const auto put = [&](lxw_row_t row, size_t col, const QVariant& v, lxw_format* format,
                         lxw_format* numberFormat = nullptr) {
        if (e == LXW_NO_ERROR)
            e = writeValue(ws, row, static_cast<lxw_col_t>(col), v, f, format, numberFormat);
    };

    lxw_row_t row = 0;
    for (const QString& line : options.titleLines) {
        // Title lines all go into the first column, only the first in bold.
        put(row, 0, line, row == 0 ? f.bold : nullptr);
        ++row;
    }
    // `columns` is empty when the view has no model, so headerData is only called on a real model.
    for (size_t c = 0; c < columns.size(); ++c) {
        const QString header = model->headerData(columns[c], Qt::Horizontal, Qt::DisplayRole).toString();
        put(row, c, options.captions.value(header, header), f.bold);
        // Starts each width from the grid's pixel width at about seven pixels a character, never
        // under 4; figures can only widen it afterwards.
        widths[c] = qMax(4.0, view.columnWidth(columns[c]) / 7.0);
    }

    ++row;
    if (model) {
        const QModelIndex root = view.rootIndex();
        // Rows a lazy model still holds back are fetched before rowCount, so the sheet gets them
        // all.
        fetchAll(*model, root);
        const QHeaderView* rowHeader = view.verticalHeader();
        const int rows = model->rowCount(root);
        for (int visual = 0; visual < rows && e == LXW_NO_ERROR; ++visual) {
            // Follows the vertical header's order when it covers every row, so rows moved on
            // screen keep their places; otherwise the model's order is used.
            const int r = rowHeader->count() == rows ? rowHeader->logicalIndex(visual) : visual;
            if (view.isRowHidden(r))
                continue;
            for (size_t c = 0; c < columns.size(); ++c)
                putFigure(row, c,
                          roundedTo(model->index(r, columns[c], root).data(Qt::DisplayRole), decimals[c]),
                          nullptr, cellFormats[c]);
            ++row;
        }
    }

    const QVariantList footer = view.property(kFooterProperty).toList();
    // A footer property with at least one entry adds one row, bold, using each column's footer
    // format.
    if (!footer.isEmpty()) {
        for (size_t c = 0; c < columns.size(); ++c)
            putFigure(row, c, roundedTo(footer.value(columns[c]), decimals[c]), f.bold, footerFormats[c]);
    }
    // Widths are set last, once every row has had the chance to widen them.
    for (size_t c = 0; c < columns.size() && e == LXW_NO_ERROR; ++c)
        e = worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c],
                                 nullptr);
    if (e != LXW_NO_ERROR)
        return fail(failure(e));

    // release hands the workbook to workbook_close, which saves and frees it, so the deleter does
    // not free it a second time.
    e = workbook_close(wb.release());
    if (e != LXW_NO_ERROR)
        return fail(failure(e) + QStringLiteral(": ") + QDir::toNativeSeparators(path));
    QString why;
    // Edits the saved file, so it has to follow workbook_close.
    if (!shortenNumbers(path, &why))
        return fail(why + QStringLiteral(": ") + QDir::toNativeSeparators(path));
    return true;
}

} // namespace gridspill

namespace {

// Builds a file name from the window title, with '/' replaced so it cannot start a folder, and
// falls back to a fixed name when the title is empty. It offers that name in the documents folder,
// or in the home folder when that is missing. On success the file is opened through
// QDesktopServices; on failure the error is shown in a warning box.
void exportGrid(QTableView* grid) {
    if (!grid)
        return;
    QWidget* parent = grid->window();
    QString name = parent->windowTitle().trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("导出");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();

    QFileDialog dialog(parent, QStringLiteral("导出到Excel"), folder,
                       QStringLiteral("Excel 工作簿 (*.xlsx)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.selectFile(name + QStringLiteral(".xlsx"));
    // Cancelling, or accepting with no file, writes nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();

    QString error;
    if (!gridspill::writeXlsx(*grid, path, &error)) {
        // The text names the chosen file: shown as typed, never as markup.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("导出到Excel"), QString(), QMessageBox::Ok,
                        parent);
        box.setTextFormat(Qt::PlainText);
        box.setText(QStringLiteral("导出失败: ") + error);
        box.exec();
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

void ExportToExcel(QTableView* grid) {
    exportGrid(grid);
}

void ExportToExcelDBGrideh(QTableView* grid) {
    exportGrid(grid);
}
