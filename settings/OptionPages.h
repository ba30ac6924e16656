// The option pages: one panel for the output folder and format, one per output format.
#pragma once

#include "platform/DialogUnits.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Exchanges an integer edit with its member: towards the control the number is written as text;
// from the control the text's leading integer is read and checked against [min, max]. A failure
// shows the message, moves the focus to the edit with its text selected and returns false.
bool ExchangeInteger(QLineEdit* edit, int& value, bool fromControl, int min, int max);

// The messages of the integer checks.
inline QString NotAnIntegerText() {
    return QStringLiteral("Enter an integer.");
}
inline QString OutOfRangeText() {
    return QStringLiteral("Enter an integer between %1 and %2.");
}

// The controls of a format page that show settings; null where the page has none.
struct FormatControls {
    int* resolution = nullptr;
    QComboBox* colours = nullptr;
    int* quality = nullptr;
    QComboBox* languageLevel = nullptr;
};

class COptionPage : public QWidget {
    Q_OBJECT
public:
    // template: the page's template number, its objectName.
    COptionPage(int templateId, QWidget* parent);

    // Fills the lists; called once, when the page is created.
    virtual void OnInitDialog() {}
    // Moves the values between the members and the controls; false when a check failed.
    virtual bool DoDataExchange(bool fromControls) = 0;
    // The controls of a format page; none for the general page.
    virtual FormatControls Controls() { return {}; }

    // A page's icon: the program's own picture for the general page, a labelled page per format.
    static QIcon FormatIcon(const QString& label, const QColor& colour);

protected:
    // Controls placed in dialog units of the page's font. A text that names a field is made its
    // buddy (AddText(...)->setBuddy(field)): screen readers call the field by it.
    QLabel* AddText(const QString& text, int x, int y, int w, int h, Qt::Alignment alignment = Qt::AlignLeft);
    QLabel* AddIcon(const QIcon& icon, int x, int y);
    QLineEdit* AddEdit(int id, int x, int y, int w, int h);
    QComboBox* AddList(int id, const QStringList& texts, int x, int y, int w);
    QRect Units(int x, int y, int w, int h) const;

private:
    platform::DialogUnits m_units;
};

class COGGeneral : public COptionPage {
    Q_OBJECT
public:
    explicit COGGeneral(QWidget* parent = nullptr);
    void OnInitDialog() override;
    bool DoDataExchange(bool fromControls) override;
    // Enables the folder edit and Browse for the radio choice 1, disables them for 0.
    void UpdateFolderControls();
    void OnBrowse();

    QComboBox* m_formatList;
    int m_nRadio = -1;
    QString m_strFolder;
    int m_bExplorer = 0;
    int m_bSeparate = 0;
    int m_bSmooth = 0;
    int m_bKeepTree = 0;
    // The stored numbers. The files-at-once box offers 1 up to the number of processor cores and
    // shows the stored number within that range; the stored number stands until the box is changed.
    int m_nFilesAtOnce = 0;
    int m_nTimeLimitSeconds = 0;

    // The most files the box offers: the processor cores, at least 1.
    static int MostFilesAtOnce();

private:
    QRadioButton* m_same;
    QRadioButton* m_others;
    QLineEdit* m_folder;
    QPushButton* m_browse;
    QCheckBox* m_explorer;
    QCheckBox* m_separate;
    QCheckBox* m_smooth;
    // Enabled while the output folder is chosen: it keeps the tree below that folder.
    QCheckBox* m_keepTree;
    QSpinBox* m_filesAtOnce;
    QLineEdit* m_timeLimit;
    int m_filesAtOnceLoaded = 0; // the stored number the box was given
    int m_filesAtOnceShown = 1;  // what the box showed for it
};

// A format page with a resolution and a colour list (BMP, TIFF, PNG, PCX).
class CRasterPage : public COptionPage {
    Q_OBJECT
public:
    struct Layout {
        int templateId = 0;
        int listId = 0;
        const char* heading = "";
        QStringList colours;
        QPoint icon;
        QRect headingRect;
        int labelX = 0, resolutionY = 0, editY = 0, dpiX = 0, coloursY = 0, listY = 0;
        const char* iconLabel = "";
        QColor iconColour;
    };
    CRasterPage(const Layout& layout, QWidget* parent);
    void OnInitDialog() override;
    bool DoDataExchange(bool fromControls) override;
    FormatControls Controls() override { return {&m_nResolution, m_colourList}; }

    int m_nResolution = 0;
    QComboBox* m_colourList;

private:
    QLineEdit* m_resolution;
};

class COFBmp : public CRasterPage {
    Q_OBJECT
public:
    explicit COFBmp(QWidget* parent = nullptr);
};

class COFTiff : public CRasterPage {
    Q_OBJECT
public:
    explicit COFTiff(QWidget* parent = nullptr);
};

class COFPng : public CRasterPage {
    Q_OBJECT
public:
    explicit COFPng(QWidget* parent = nullptr);
};

class COFPcx : public CRasterPage {
    Q_OBJECT
public:
    explicit COFPcx(QWidget* parent = nullptr);
};

class COFJpg : public COptionPage {
    Q_OBJECT
public:
    explicit COFJpg(QWidget* parent = nullptr);
    void OnInitDialog() override;
    bool DoDataExchange(bool fromControls) override;
    FormatControls Controls() override { return {&m_nResolution, m_colourList, &m_nQuality}; }

    int m_nResolution = 0;
    QComboBox* m_colourList;
    int m_nQuality = 0;

private:
    QLineEdit* m_resolution;
    QLineEdit* m_quality;
};

// The PostScript and EPS pages: a language level.
class CLevelPage : public COptionPage {
    Q_OBJECT
public:
    CLevelPage(int templateId, const QString& heading, QPoint icon, QRect headingRect,
               const QString& iconLabel, QWidget* parent);
    void OnInitDialog() override;
    bool DoDataExchange(bool) override { return true; }
    FormatControls Controls() override { return {.languageLevel = m_levelList}; }

    QComboBox* m_levelList;
};

class COFPs : public CLevelPage {
    Q_OBJECT
public:
    explicit COFPs(QWidget* parent = nullptr);
};

class COFEps : public CLevelPage {
    Q_OBJECT
public:
    explicit COFEps(QWidget* parent = nullptr);
};

// The texts of the lists, in their order.
QStringList OutputFormatTexts();
QStringList JpegColourTexts();
QStringList TiffColourTexts();
QStringList BmpColourTexts();
QStringList PngColourTexts();
QStringList PcxColourTexts();
QStringList LanguageLevelTexts();
