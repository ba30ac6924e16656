// What the batch tests share: documents made once per suite with the real Ghostscript, PNG at 30 dpi,
// and readers of the outputs, the activity log and the records' statuses.
#pragma once

#include "core/ActivityLog.h"
#include "mainwnd/ListParams.h"
#include "mainwnd/TBListGuiBaseDlg.h"
#include "settings/ConversionSettings.h"
#include "tests/support/WindowDriver.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace window_driver {

// A PostScript document of one small page with a line of text, for MakeDocument.
inline QByteArray SmallPage(const QByteArray& label) {
    return "%!PS\n<< /PageSize [300 200] >> setpagedevice\n/Helvetica findfont 28 scalefont setfont\n"
           "30 90 moveto (" +
           label + ") show\nshowpage\n";
}

class BatchFixture : public WindowTest {
protected:
    // Starts the suite's folder of documents; each suite makes its own documents in it.
    static void StartDocuments() {
        s_documents = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_documents->isValid());
    }
    static void TearDownTestSuite() { s_documents.reset(); }
    // Makes <name> (a .pdf) in the suite's folder from PostScript.
    static void MakeDocument(const char* name, const QByteArray& postscript) {
        MakePdf(s_documents->filePath(QString::fromLatin1(name)), postscript);
    }

    void SetUp() override {
        ApplyDefaultSettings();
        g_settings.nFileFormat = int(OutputFormat::Png);
        g_settings.PNGnResolution = 30;
    }
    void TearDown() override { g_settings = ConversionSettings{}; }

    // Copies a document made for the suite into the working folder; returns its path there.
    QString Source(const QString& document) const {
        const QString path = Path(document);
        EXPECT_TRUE(QFile::copy(s_documents->filePath(document), path)) << document.toStdString();
        return path;
    }

    static QString Output(const QString& source) { return source.chopped(4) + QStringLiteral(".png"); }
    static bool IsPng(const QString& path) {
        return testing_support::ReadFile(path).startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
    }

    // The messages of the day's activity log, without their time stamps.
    static QStringList LogTexts() {
        QStringList texts;
        const QString log =
            QString::fromUtf8(testing_support::ReadFile(CActivityLog::DailyPath(QDate::currentDate())));
        for (const QString& line : log.split(QLatin1Char('\n'))) {
            const qsizetype separator = line.indexOf(QStringLiteral(" \t"));
            if (separator >= 0)
                texts << line.mid(separator + 2);
        }
        return texts;
    }
    static QString Converted(const QString& source) {
        return source + QStringLiteral(" was converted into ") + Output(source) +
               QStringLiteral(" successfully");
    }
    static QString Failed(const QString& source) {
        return source + QStringLiteral(" was converted into ") + Output(source) + QStringLiteral(", failed");
    }

    // The status of the listed record for path, as the batch left it.
    static int StatusOf(const CTBListGuiBaseDlg& window, const QString& path) {
        for (const auto& record : window.m_fileList) {
            if (record->strFilePath == path)
                return record->nStatus.load();
        }
        return -1;
    }

    inline static std::unique_ptr<QTemporaryDir> s_documents;
};

} // namespace window_driver
