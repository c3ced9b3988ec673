#pragma once

namespace zem {

class Session;

// What a sheet screen holds from the load of a sheet to its save: the
// sheet's row of the register and its lines, locked by the load, and the
// patients the line dialog recorded meanwhile.  A screen that closes
// without saving, or loads another sheet, lets go of all of it at once, so
// that other workstations may open the sheet and the export may empty the
// production without waiting for this workstation's next commit.
//
// The mark is a transaction started for the load, or a savepoint when the
// session already had work pending (which then stays pending as it was).
// The hold lives as long as its screen: a transaction begun since then
// holds only the screen's own reads and work, and goes too, so that the
// closed screen leaves no transaction open behind it.
class SheetHold {
  public:
    explicit SheetHold(Session &session);
    ~SheetHold();
    SheetHold(const SheetHold &) = delete;
    SheetHold &operator=(const SheetHold &) = delete;

    // Lets go of an earlier hold, then marks where the next load begins.
    void begin();
    // Undoes everything since begin(): the locks go with it; then ends a
    // transaction the screen began.  Nothing of a save committed since is
    // touched.  Never throws: a lost link ends the transaction on the
    // server anyway.
    void release();
    // The save committed what the hold covered: there is nothing to undo.
    void committed() { mode_ = Mode::None; }
    // Whether a load's work is held now.
    bool active() const;

  private:
    enum class Mode { None, Transaction, Savepoint };
    void undo(Mode mode);

    Session &session_;
    Mode mode_ = Mode::None;
    unsigned long long serial_ = 0; // the transaction the mark was taken in
    unsigned long long born_ = 0;   // the last transaction begun before the screen
};

} // namespace zem
