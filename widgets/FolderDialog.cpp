/*
 * Builds a modal folder picker on each DoModal call. A fresh QDialog holds a title label, a status
 * line, a one-column tree of directories from a read-only file-system model, and OK and Cancel
 * buttons. The tree's current-item signal feeds OnSelChanged, which records the path and shows it
 * shortened on the status line. OnInitialized preselects m_strInitialFolder before exec starts.
 * The widget pointers are valid only while DoModal runs; they are cleared after exec, before the
 * local dialog and its children are destroyed.
 */
#include "widgets/FolderDialog.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

CFolderDialog::CFolderDialog(QWidget* parent) : m_parent(parent) {}

CFolderDialog::~CFolderDialog() = default;

QString CFolderDialog::ShortenForStatus(const QString& text) {
    // Example: a 40-character path keeps its first 35 characters and gains "...", 38 in all, while
    // a text of exactly 35 comes back unchanged.
    return text.size() > 35 ? text.left(35) + QStringLiteral("...") : text;
}

int CFolderDialog::DoModal() {
    // On cancel the field keeps whatever the last selection change stored, since the return 2
    // below does not reset it.
    m_strFolderPath = m_strInitialFolder;
    QDialog dialog(m_parent,
                   Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setWindowTitle(QStringLiteral("Browse For Folder"));
    dialog.resize(360, 420);
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(Title(), &dialog);
    m_status = new QLabel(&dialog);
    m_status->setObjectName(QStringLiteral("status"));
    m_tree = new QTreeView(&dialog);
    m_tree->setObjectName(QStringLiteral("folders"));
    m_model = new QFileSystemModel(&dialog);
    // Only directories, hidden ones included, without the . and .. entries.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setRootPath(QStringLiteral("/"));
    m_model->setReadOnly(true);
    m_tree->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(title);
    layout->addWidget(m_status);
    layout->addWidget(m_tree, 1);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Connected after setModel, because the view has a selection model only once it has a model.
    QObject::connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
                     [this](const QModelIndex& current) { OnSelChanged(m_model->filePath(current)); });
    m_window = &dialog;
    OnInitialized();
    const bool chosen = dialog.exec() == QDialog::Accepted;
    // Read after exec but before the tree pointer is cleared, while the dialog still exists.
    const QModelIndex current = m_tree->currentIndex();
    const QString path = current.isValid() ? m_model->filePath(current) : QString();
    m_window = nullptr;
    m_tree = nullptr;
    m_status = nullptr;
    m_model = nullptr;
    // 2 covers Cancel and also OK with no valid current item.
    if (!chosen || path.isEmpty())
        return 2;
    m_strFolderPath = path;
    return 1;
}

void CFolderDialog::OnInitialized() {
    if (!m_strInitialFolder.isEmpty())
        m_tree->setCurrentIndex(m_model->index(m_strInitialFolder));
    m_status->setText(ShortenForStatus(m_strInitialFolder));
}

void CFolderDialog::OnSelChanged(const QString& path) {
    m_strFolderPath = path;
    m_status->setText(ShortenForStatus(m_strFolderPath));
}
