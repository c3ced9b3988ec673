#pragma once
#include <QObject>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QTreeView;
class QWidget;

namespace zem {

// The drive and folder choosers of the batch screens: a combo box of the
// mounted volumes (the drives of this platform) and a tree of folders.
// Choosing a drive moves the tree to it; choosing a folder in the tree
// makes it the current folder.  The two widgets are children of parent,
// named as given, for the screen to lay out.
class FolderChooser : public QObject {
    Q_OBJECT
  public:
    FolderChooser(const QString &driveName, const QString &folderName, QWidget *parent);

    QComboBox *drives() const { return drives_; }
    QTreeView *folders() const { return folders_; }

    QString folder() const { return folder_; }
    // Shows the folder in the tree and its volume in the combo box.
    void setFolder(const QString &folder);
    void setEnabled(bool enabled);

  signals:
    void folderChanged(const QString &folder);

  private:
    QComboBox *drives_;
    QTreeView *folders_;
    QFileSystemModel *model_;
    QString folder_;
};

} // namespace zem
