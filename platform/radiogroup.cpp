/*
 * Keeps one radio button per item in an exclusive button group whose ids are the item indexes, so
 * the group itself holds the selection. Changes of the items, the columns or the size all lead to
 * arrange(), which sets the buttons' places by hand.
 */
#include "radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace platform {

RadioGroup::RadioGroup(const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    group_->setExclusive(true);
    // Moving from item 0 to item 2 toggles both buttons; only the one switched on is passed on, as
    // a single itemIndexChanged(2).
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

void RadioGroup::setItems(const QStringList &items)
{
    // Deleted buttons leave the group by themselves. The new ones start unchecked, so itemIndex()
    // is -1 afterwards.
    qDeleteAll(buttons_);
    buttons_.clear();
    items_ = items;
    for (int i = 0; i < items_.size(); ++i) {
        auto *button = new QRadioButton(items_.at(i), this);
        // The circle stays white with a dark dot on any window colour.
        QPalette palette = button->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        button->setPalette(palette);
        group_->addButton(button, i);
        buttons_.append(button);
        button->show();
    }
    arrange();
}

int RadioGroup::itemIndex() const
{
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // With 3 items, 7 becomes 2; with no items, an index of 0 or more becomes -1 and takes the
    // branch below.
    if (index >= count())
        index = count() - 1;
    if (index < 0) {
        QAbstractButton *checked = group_->checkedButton();
        if (!checked)
            return;
        // An exclusive group does not let its last checked button go.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
        // The handler in the constructor ignores a button going off, so the signal is sent here.
        emit itemIndexChanged(-1);
        return;
    }
    buttons_.at(index)->setChecked(true);
}

void RadioGroup::setColumns(int columns)
{
    // At least 1, because arrange() divides by it.
    columns_ = qMax(1, columns);
    arrange();
}

QRadioButton *RadioGroup::button(int index) const
{
    return index >= 0 && index < buttons_.size() ? buttons_.at(index) : nullptr;
}

void RadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    arrange();
}

// Equal cells below the caption, filled column by column, 8 pixels in from the left.
void RadioGroup::arrange()
{
    if (buttons_.isEmpty())
        return;
    const int textHeight = fontMetrics().height();
    // Rounded up: 7 items in 3 columns stand as 3, 3 and 1.
    const int perColumn = (int(buttons_.size()) + columns_ - 1) / columns_;
    const int cellWidth = (width() - 10) / columns_;
    const int room = height() - textHeight - 5;
    const int cellHeight = qMax(1, room / perColumn);
    const int top = textHeight + 1 + (room % perColumn) / 2;
    for (int i = 0; i < buttons_.size(); ++i) {
        const int left = (i / perColumn) * cellWidth + 8;
        buttons_.at(i)->setGeometry(left, (i % perColumn) * cellHeight + top, cellWidth, cellHeight);
    }
}

}  // namespace platform
