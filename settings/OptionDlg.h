// The Options dialog: a tree of topics and, beside it, one option page at a time.
#pragma once

#include "settings/ConversionSettings.h"
#include "settings/OptionPages.h"

#include <QDialog>
#include <array>

class QGroupBox;
class QTreeWidget;
class QTreeWidgetItem;

class COptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit COptionDlg(QWidget* parent = nullptr);

    // Initialises the dialog and runs it modally.
    int DoModal();

    enum class Direction { ToPages, FromPages };
    // Moves the values between the conversion settings and the pages; FromPages checks the pages
    // first and writes nothing when a check fails.
    bool SyncSettings(Direction direction);

    // The page shown now, and the caption of the page area.
    COptionPage* CurrentPage() const;
    QString PageCaption() const;
    QTreeWidget* tree() const { return m_tree; }

    // The pages, in the order they are created.
    COGGeneral m_general;
    COFBmp m_bmp;
    COFJpg m_jpg;
    COFEps m_eps;
    COFPs m_ps;
    COFTiff m_tiff;
    COFPng m_png;
    COFPcx m_pcx;

public slots:
    void OnOK();
    void OnSetDefault();

protected:
    virtual bool OnInitDialog();
    void accept() override { OnOK(); }

private:
    // The pages in the order they are created, filled and checked.
    std::array<COptionPage*, 8> Pages() {
        return {&m_general, &m_bmp, &m_jpg, &m_eps, &m_ps, &m_tiff, &m_png, &m_pcx};
    }
    // The page of an output format.
    COptionPage* FormatPage(OutputFormat format);
    // Checks the pages in order; the first that fails comes into view and the check stops there.
    bool CheckPages();
    void OnSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void ShowPageOf(COptionPage* page);

    QTreeWidget* m_tree;
    QGroupBox* m_pageArea;
    bool m_ready = false;
};
