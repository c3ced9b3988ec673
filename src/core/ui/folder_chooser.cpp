/*
 * Keeps a drive combo box, a folder tree over a QFileSystemModel and folder_ in step. setFolder
 * pushes a path into both widgets with their signals blocked and then emits folderChanged once.
 * User choices come back through the lambdas: a tree choice updates folder_ and emits, and a drive
 * choice calls setFolder.
 */
#include "folder_chooser.h"
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeView>

namespace zem {

FolderChooser::FolderChooser(const QString &driveName, const QString &folderName, QWidget *parent)
    : QObject(parent) {
    drives_ = new QComboBox(parent);
    drives_->setObjectName(driveName);
    drives_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        // A volume root path is listed only once, even if several mounted volumes report it.
        if (v.isValid() && v.isReady() && drives_->findText(v.rootPath()) < 0)
            drives_->addItem(v.rootPath());
    }

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setRootPath(QDir::rootPath());
    folders_ = new QTreeView(parent);
    folders_->setObjectName(folderName);
    folders_->setModel(model_);
    // Only the name column stays visible.
    for (int c = 1; c < model_->columnCount(); ++c)
        folders_->hideColumn(c);
    folders_->header()->hide();

    // The model reads folders in the background: once the chosen folder's
    // parents are read the tree can show it.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString &loaded) {
        const QString path = QDir::cleanPath(loaded);
        // Only loads of the chosen folder, one of its parents, or the root matter: with folder_
        // "/a/b", loads of "/a" and "/" recentre the tree and "/c" does not.
        const bool onTheWay = folder_ == path || folder_.startsWith(path + u'/') || path == u'/';
        if (onTheWay && folders_->currentIndex().isValid())
            folders_->scrollTo(folders_->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    connect(drives_, &QComboBox::currentTextChanged, this, [this](const QString &root) {
        // The root check keeps the combo from resetting the folder when it already lies on the
        // chosen volume.
        if (!root.isEmpty() && QStorageInfo(folder_).rootPath() != root)
            setFolder(root);
    });
    connect(folders_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                const QString p = QDir::cleanPath(model_->filePath(current));
                if (!p.isEmpty() && p != folder_) {
                    folder_ = p;
                    emit folderChanged(folder_);
                }
            });
}

void FolderChooser::setFolder(const QString &folder) {
    folder_ = QDir::cleanPath(folder);
    {
        // Blocked so the new text does not come back through currentTextChanged and call setFolder
        // again.
        const QSignalBlocker quiet(drives_);
        drives_->setCurrentText(QStorageInfo(folder_).rootPath());
    }
    const QModelIndex idx = model_->index(folder_);
    // If the index is invalid, the tree keeps its current item, but folder_ and the signal still
    // change.
    if (idx.isValid() && folders_->currentIndex() != idx) {
        const QSignalBlocker quiet(folders_->selectionModel());
        folders_->setCurrentIndex(idx);
        folders_->scrollTo(idx);
    }
    emit folderChanged(folder_);
}

void FolderChooser::setEnabled(bool enabled) {
    drives_->setEnabled(enabled);
    folders_->setEnabled(enabled);
}

} // namespace zem
