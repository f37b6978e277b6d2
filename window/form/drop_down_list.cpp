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

void DropDownList::setOpeningRow(int row)
{
    m_openingRow = row;
}

// With no entry chosen Qt opens the drop-down on none, and its Enter then picks the top one,
// which nobody heard: it opens on the opening row instead, without choosing it.
void DropDownList::showPopup()
{
    emit opening();
    QComboBox::showPopup();
    QAbstractItemView *entries = view();
    if (currentIndex() >= 0 || m_openingRow < 0 || m_openingRow >= count() || !entries)
        return;
    const QModelIndex opening = model()->index(m_openingRow, modelColumn(), rootModelIndex());
    entries->setCurrentIndex(opening);
    entries->scrollTo(opening);
}

void DropDownList::hidePopup()
{
    const bool wasOpen = isDroppedDown();
    QComboBox::hidePopup();
    if (wasOpen)
        emit dropDownFinished();
}

} // namespace window
