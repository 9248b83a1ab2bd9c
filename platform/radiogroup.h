#pragma once
// A radio group: a captioned frame of radio buttons, one per item, with an item index.
// An index above the last item selects the last; a negative one selects none, and the
// index then reads -1. The items are laid out in equal cells, in columns if asked.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace platform {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(const QString &caption = QString(), QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    QStringList items() const { return items_; }
    int count() const { return int(items_.size()); }

    // -1 when no item is selected.
    int itemIndex() const;
    void setItemIndex(int index);

    void setColumns(int columns);
    int columns() const { return columns_; }

    QRadioButton *button(int index) const;

signals:
    // The user or the program selected another item.
    void itemIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QStringList items_;
    QList<QRadioButton *> buttons_;
    QButtonGroup *group_;
    int columns_ = 1;
};

}  // namespace platform
