#include "drop_down_list.h"

#include <QAbstractItemView>

namespace window {

DropDownList::DropDownList(QWidget *parent)
    : QComboBox(parent)
{}

bool DropDownList::isDroppedDown() const
{
    // The view lives in the drop-down part, which Qt makes only when it is first needed.
    const auto *entries = findChild<const QAbstractItemView *>();
    return entries && entries->isVisible();
}

void DropDownList::choose(int index)
{
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
    if (isDroppedDown())
        QComboBox::hidePopup();
    emit dropDownFinished();
}

void DropDownList::hidePopup()
{
    const bool wasOpen = isDroppedDown();
    QComboBox::hidePopup();
    if (wasOpen)
        emit dropDownFinished();
}

} // namespace window
