#pragma once

#include <QComboBox>

namespace window {

// A drop-down list that can be worked without a mouse. It says when the user is done with its
// drop-down, and a screen reader can choose an entry: Qt's own entries offer only to toggle the
// drop-down's selection, which the list does not follow.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget *parent);

    // Whether the drop-down is open. Asking does not make the drop-down part.
    bool isDroppedDown() const;
    // Chooses an entry as a pick in the drop-down does, and closes the drop-down.
    void choose(int index);

    // The entry the drop-down opens on while none is chosen (none: -1); opening it chooses
    // nothing.
    void setOpeningRow(int row);

    void showPopup() override;
    void hidePopup() override;

signals:
    // The drop-down was closed, with or without a choice, or an entry was chosen by choose().
    void dropDownFinished();
    // The drop-down is about to open: the last moment to set its opening row.
    void opening();

private:
    int m_openingRow = -1;
};

} // namespace window
