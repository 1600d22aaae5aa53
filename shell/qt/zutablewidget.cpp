/*
 * Builds a scrolling list of rows from callbacks that describe them, and reports what the user
 * does through others; a callback left unset is skipped or replaced by a default. reload() asks
 * for the rows again and keeps a row's widgets while its shape is unchanged, refreshing only text,
 * colours and control values; otherwise it puts a new row in the same place. Row handlers carry an
 * index, not the content, so the owner's data and the rows agree only once reload() has run after
 * a change. Each user action calls its own callback first and afterAction second.
 */
#include "shell/qt/zutablewidget.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/qt/zucontrols.h"

namespace {

// A row frame that turns a tap into a selection and a slide into scrolling.
class RowFrame : public QFrame {
public:
    RowFrame(std::function<void()> tapped, QScrollArea* area, QWidget* parent)
        : QFrame(parent), on_tap(std::move(tapped)), area(area)
    {
        // updateRow() names this object in its style sheet, so the two must match.
        setObjectName("row");
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // Global positions, because scrolling moves the frame itself under the finger and local
        // ones would shift with it.
        press = last = e->globalPosition().toPoint();
        slid = false;
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint p = e->globalPosition().toPoint();
        // The distance is horizontal plus vertical: 12 across and 8 down make 20 and count as a
        // slide. Once set, slid holds until the next press, so a finger that returns to its start
        // still chooses nothing.
        if ((p - press).manhattanLength() >= kSlide)
            slid = true;
        if (slid) {
            QScrollBar* bar = area->verticalScrollBar();
            // Content follows the finger: 5 pixels up gives a difference of -5 and raises the
            // bar's value by 5. As last is updated on moves below the threshold too, the list does
            // not jump when the slide begins.
            bar->setValue(bar->value() - (p.y() - last.y()));
        }
        last = p;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A finger that slid was scrolling, not choosing.
        if (!slid && rect().contains(e->position().toPoint()) && on_tap)
            on_tap();
        e->accept();
    }

private:
    static constexpr int kSlide = 20;
    std::function<void()> on_tap;
    QScrollArea* area;
    QPoint press, last;
    bool slid = false;
};

// A row's text. On a narrow screen it gives way before the row's control
// does: it is cut short with an ellipsis rather than pushing the control out
// of the row.
class RowLabel : public QLabel {
public:
    explicit RowLabel(QWidget* parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    QSize minimumSizeHint() const override
    {
        // Short texts (a setting's name) stay whole and the control beside
        // them gives way; long ones (a file name) may shrink to a stub.
        const QSize full = QLabel::minimumSizeHint();
        // A text 160 wide keeps its 160; one 161 wide may be squeezed to 100.
        return QSize(full.width() <= kWhole ? full.width() : kShortest, full.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only the drawing is shortened. text() stays whole, so rowText() returns the full string
        // even when the screen shows an ellipsis.
        QPainter p(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&p, area, int(Qt::AlignLeft | Qt::AlignVCenter), palette(), isEnabled(), shown,
                              foregroundRole());
    }

private:
    static constexpr int kWhole = 160;
    static constexpr int kShortest = 100;
};

// The handle a finger drags a row by; the row lands where the finger lifts.
class DragHandle : public QLabel {
public:
    DragHandle(ZuTableWidget* table, int row, QWidget* parent)
        : QLabel(QString::fromUtf8("\u2261"), parent), table(table), row(row)
    {
        setObjectName("handle");
        setAlignment(Qt::AlignCenter);
        setMinimumSize(kTouchTarget, kTouchTarget);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    // Accepting the press keeps it from the row frame, which would take it for a tap or a slide.
    // It also makes Qt send the following moves and the release here, even with the finger over
    // another row.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // Off the rows this is -1, which clears the mark.
        table->markDropTarget(table->rowAtGlobal(e->globalPosition().toPoint()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const int to = table->rowAtGlobal(e->globalPosition().toPoint());
        // The mark goes first, while the index still means the row it was set on; the move may
        // change the order.
        table->markDropTarget(-1);
        // A drop outside the rows or back on its own row changes nothing.
        if (to >= 0 && to != row)
            table->dragRow(row, to);
    }

private:
    ZuTableWidget* table;
    int row;
};

} // namespace

ZuTableWidget::ZuTableWidget(QWidget* parent) : QScrollArea(parent)
{
    body = new QWidget;
    body->setObjectName("tablebody");
    column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    // The stretch stays the last item: rows are inserted at their own index ahead of it, and it
    // takes the spare height so that a short list sits at the top.
    column->addStretch(1);
    setWidget(body);
    // The body follows the viewport's width, so long labels are squeezed instead of the rows
    // running out sideways, where no scroll bar would reach them.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

QString ZuTableWidget::rowText(int r) const
{
    // An index outside the rows throws; a negative one turns into a huge size_t and throws as
    // well.
    return row_widgets.at(size_t(r)).label->text();
}

// Tells whether a row's accessory widget can be kept for a new cell. Controls are compared by the
// model they point to, not by its value, since each widget is tied to one model and updateRow()
// refreshes the value. A thumbnail is kept while path and size are equal, which spares decoding
// the file on each reload.
bool ZuTableWidget::sameShape(const ZuAccessory& a, const ZuAccessory& b)
{
    if (a.index() != b.index())
        return false;
    if (auto* p = std::get_if<ZuSlider*>(&a))
        return *p == std::get<ZuSlider*>(b);
    if (auto* p = std::get_if<ZuSwitch*>(&a))
        return *p == std::get<ZuSwitch*>(b);
    if (auto* p = std::get_if<ZuSegmented*>(&a))
        return *p == std::get<ZuSegmented*>(b);
    if (auto* p = std::get_if<ZuThumbnail>(&a)) {
        const auto& q = std::get<ZuThumbnail>(b);
        return p->path == q.path && p->width == q.width && p->height == q.height;
    }
    return true;
}

QWidget* ZuTableWidget::makeAccessory(const ZuAccessory& a, QWidget* parent)
{
    // The receiver gets the model's address, not a row index, so it can tell which control changed
    // wherever its row stands.
    auto notify = [this](const void* model) {
        return [this, model] {
            if (controlChanged)
                controlChanged(model);
            if (afterAction)
                afterAction();
        };
    };
    if (auto* p = std::get_if<ZuSlider*>(&a))
        return new ZuSliderWidget(*p, notify(*p), parent);
    if (auto* p = std::get_if<ZuSwitch*>(&a))
        return new ZuSwitchWidget(*p, notify(*p), parent);
    if (auto* p = std::get_if<ZuSegmented*>(&a))
        return new ZuSegmentedWidget(*p, notify(*p), parent);
    if (std::holds_alternative<ZuDisclosure>(a)) {
        auto* l = new QLabel(QString::fromUtf8("\u203a"), parent);
        l->setObjectName("disclosure");
        return l;
    }
    if (auto* p = std::get_if<ZuColorLabel>(&a)) {
        auto* l = new QLabel(" ", parent);
        l->setObjectName("colorlabel");
        l->setFixedSize(p->size, p->size);
        return l;
    }
    if (auto* p = std::get_if<ZuThumbnail>(&a)) {
        auto* l = new QLabel(parent);
        l->setObjectName("thumbnail");
        const QSize size(int(p->width), int(p->height));
        l->setFixedSize(size);
        // Decoded straight to the frame's size (stretched), so a large
        // picture never sits whole in memory for a small row.
        QImageReader reader(QString::fromStdString(p->path));
        reader.setScaledSize(size);
        // A file that cannot be read gives a null image: the label stays empty but keeps its fixed
        // size.
        l->setPixmap(QPixmap::fromImage(reader.read()));
        return l;
    }
    return nullptr;
}

// Builds a row from left to right: edit button, text, accessory, drag handle. The handlers capture
// r by value, which holds because reload() reuses a row only at the index it was made for. The
// caller puts the frame into the column.
ZuTableWidget::Row ZuTableWidget::makeRow(int r, const ZuCell& c, int style, bool movable)
{
    Row row;
    row.frame = new RowFrame(
        [this, r] {
            if (select)
                select(r);
            if (afterAction)
                afterAction();
        },
        this, body);
    row.frame->setMinimumHeight(row_height);
    auto* line = new QHBoxLayout(row.frame);
    line->setContentsMargins(10, 2, 6, 2);
    line->setSpacing(8);
    row.edit_style = style;
    if (style != kEditingStyleNone) {
        row.edit_button = new QPushButton(style == kEditingStyleInsert ? "+" : QString::fromUtf8("\u2212"), row.frame);
        row.edit_button->setObjectName(style == kEditingStyleInsert ? "rowinsert" : "rowdelete");
        row.edit_button->setFixedSize(kTouchTarget - 4, kTouchTarget - 4);
        connect(row.edit_button, &QPushButton::clicked, this, [this, style, r] {
            if (commit)
                commit(style, r);
            if (afterAction)
                afterAction();
        });
        line->addWidget(row.edit_button);
    }
    row.label = new RowLabel(row.frame);
    // Taps on the text fall through to the row frame, which does the choosing and scrolling.
    row.label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row.action = c.action;
    if (c.action.empty()) {
        line->addWidget(row.label, 1);
    } else {
        // Under the text rather than beside it: a narrow row has no room
        // for a second button next to its control.
        auto* stack = new QVBoxLayout;
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        // Name and button together in the middle of a tall (thumbnail) row.
        stack->addStretch(1);
        stack->addWidget(row.label);
        row.action_button = new QPushButton(QString::fromStdString(c.action), row.frame);
        row.action_button->setObjectName("rowaction");
        row.action_button->setMinimumHeight(kTouchTarget);
        row.action_button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(row.action_button, &QPushButton::clicked, this, [this, r] {
            if (act)
                act(r);
            if (afterAction)
                afterAction();
        });
        stack->addWidget(row.action_button, 0, Qt::AlignLeft);
        stack->addStretch(1);
        line->addLayout(stack, 1);
    }
    // Kept for sameShape() to compare with the cell at the next reload().
    row.key = c.accessory;
    row.accessory = makeAccessory(c.accessory, row.frame);
    if (row.accessory)
        line->addWidget(row.accessory, 0, Qt::AlignVCenter | Qt::AlignRight);
    row.movable = movable;
    if (movable)
        line->addWidget(new DragHandle(this, r, row.frame));
    // Comes last, because the gap test in it looks at the buttons, the accessory and the movable
    // flag set above.
    updateRow(row, c);
    return row;
}

// Expects a cell of the row's own shape: for a colour label, row.accessory is used without a null
// check.
void ZuTableWidget::updateRow(Row& row, const ZuCell& c)
{
    row.label->setText(QString::fromStdString(c.text));
    // A row with nothing in it is a gap between the others.
    const bool gap = c.text.empty() && !row.accessory && !row.edit_button && !row.movable && !row.action_button;
    // Qt does not restyle a widget when a property used in a style sheet changes, so the frame is
    // unpolished and polished by hand, and only on a real change. An unset property reads as
    // false, which leaves a new ordinary row alone.
    if (row.frame->property("gap").toBool() != gap) {
        row.frame->setProperty("gap", gap);
        row.frame->style()->unpolish(row.frame);
        row.frame->style()->polish(row.frame);
    }
    // The #row selector keeps the colour on the frame and off the label and buttons inside it.
    if (c.has_background)
        row.frame->setStyleSheet(QStringLiteral("#row { background: rgb(%1, %2, %3); }")
                                     .arg(c.background.red)
                                     .arg(c.background.green)
                                     .arg(c.background.blue));
    else if (!row.frame->styleSheet().isEmpty())
        row.frame->setStyleSheet(QString());
    if (auto* p = std::get_if<ZuColorLabel>(&c.accessory))
        row.accessory->setStyleSheet(QStringLiteral("background: rgb(%1, %2, %3); border: 1px solid #8e8e93;")
                                         .arg(p->color.red)
                                         .arg(p->color.green)
                                         .arg(p->color.blue));
    // A row without an accessory passes through here harmlessly: dynamic_cast of a null pointer
    // gives null.
    if (auto* w = dynamic_cast<ZuSliderWidget*>(row.accessory))
        w->sync();
    else if (auto* w = dynamic_cast<ZuSwitchWidget*>(row.accessory))
        w->sync();
    else if (auto* w = dynamic_cast<ZuSegmentedWidget*>(row.accessory))
        w->sync();
}

void ZuTableWidget::reload()
{
    const int n = rows ? rows() : 0;
    const bool edit = editing && editing();
    for (int r = 0; r < n; ++r) {
        const ZuCell c = cell ? cell(r) : ZuCell();
        const int style = edit && editingStyle ? editingStyle(r) : kEditingStyleNone;
        const bool movable = edit && canMove && canMove(r);
        if (size_t(r) < row_widgets.size()) {
            Row& old = row_widgets[size_t(r)];
            if (sameShape(old.key, c.accessory) && old.edit_style == style && old.movable == movable &&
                old.action == c.action) {
                updateRow(old, c);
                continue;
            }
            // A widget may be in the middle of sending the change that led
            // here: let it go once the event is over.
            old.frame->hide();
            old.frame->deleteLater();
            Row fresh = makeRow(r, c, style, movable);
            // The new frame goes in at r and pushes the old one to r + 1; taking the old one out
            // then brings the later rows back to their own indexes.
            column->insertWidget(r, fresh.frame);
            column->removeWidget(old.frame);
            fresh.frame->show();
            old = fresh;
        } else {
            Row fresh = makeRow(r, c, style, movable);
            column->insertWidget(r, fresh.frame);
            fresh.frame->show();
            row_widgets.push_back(fresh);
        }
    }
    // Rows left over at the end go, last first: with five widgets and n at 3, rows 4 and 3 are
    // removed. The reference into the vector's last element is used up before pop_back() ends it.
    while (row_widgets.size() > size_t(n)) {
        Row& old = row_widgets.back();
        old.frame->hide();
        column->removeWidget(old.frame);
        old.frame->deleteLater();
        row_widgets.pop_back();
    }
    drop_target = -1;
}

// Moves no widget itself; the new order shows with the next reload().
void ZuTableWidget::dragRow(int from, int to)
{
    if (move)
        move(from, to);
    if (afterAction)
        afterAction();
}

int ZuTableWidget::rowAtGlobal(const QPoint& p) const
{
    for (size_t r = 0; r < row_widgets.size(); ++r) {
        QFrame* f = row_widgets[r].frame;
        // Only the height of the finger counts, as the x tested is the row's own centre. With a
        // spacing of 6, a row 44 high at y 100 takes 97 to 146 and the next, at 150, starts at
        // 147, so neighbours meet without overlapping.
        const QRect area(f->mapToGlobal(QPoint(0, 0)), f->size());
        // Half the spacing above and below belongs to the row too.
        if (area.adjusted(0, -3, 0, 3).contains(QPoint(area.center().x(), p.y())))
            return int(r);
    }
    return -1;
}

void ZuTableWidget::markDropTarget(int r)
{
    // Moves within one row arrive in numbers; this spares restyling for each.
    if (r == drop_target)
        return;
    // Handles the old mark and the new one in one pass: going from 2 to 4, row 2 gets false and
    // row 4 gets true. An r of -1 is skipped, so only the old mark is cleared.
    for (int k : {drop_target, r}) {
        if (k < 0 || size_t(k) >= row_widgets.size())
            continue;
        QFrame* f = row_widgets[size_t(k)].frame;
        f->setProperty("target", k == r);
        f->style()->unpolish(f);
        f->style()->polish(f);
    }
    drop_target = r;
}
