// The display lines of a group, stacked from the top: each as high as its text
// wraps to, pushing the ones below it down, and all of them inside the group. A
// line that would run past the group's edge keeps the whole lines that fit, and
// what does not fit, of that line or of one too wide, is whole in its tooltip.
#pragma once

#include <QLayout>
#include <QList>

class LineStack : public QLayout {
public:
    // `minLineHeight`: no line is lower than this.
    LineStack(QWidget* parent, int minLineHeight);
    ~LineStack() override;
    void setMinLineHeight(int minLineHeight);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> m_items;
    int m_minLineHeight;
};
