/*
 * Lays out the source, level and text filters beside an indicator that tells whether the view
 * follows new lines. Choices leave as signals and the bar keeps no filter value of its own; the
 * owner sends the filter in force back through setFilter. The signals listened to fire on user
 * action only, so setFilter can update the controls without being answered by another choice.
 * setFollowing drives the indicator separately.
 */
#include "logs/log_filter_bar.h"

#include "logs/log_viewer_widgets.h"
#include "shared/accessible_roles.h"
#include "shared/readable_colors.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vandril::logs {

LogFilterBar::LogFilterBar(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    // Segments: adjacent checkable buttons of which exactly one is down.
    auto* segments = new QWidget(this);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_sourcePicker = new QButtonGroup(this);
    // Exclusive, so when setFilter checks one segment the group releases the one that was down. No
    // segment is checked until setFilter runs.
    m_sourcePicker->setExclusive(true);
    for (const LogTailer::Source source : LogTailer::allSources) {
        auto* segment = new QToolButton(segments);
        // One choice of three: a screen reader hears radio buttons.
        app::setAccessibleRole(segment, QAccessible::RadioButton);
        segment->setText(label(source));
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The source's integer value is the button id: the click handler casts it back, and
        // setFilter finds the segment by it.
        m_sourcePicker->addButton(segment, int(source));
        segmentRow->addWidget(segment);
    }
    app::setAccessibleRole(segments, QAccessible::Grouping);
    segments->setAccessibleName(tr("Source"));
    // idClicked comes from clicks and not from setChecked, which keeps setFilter silent.
    connect(m_sourcePicker, &QButtonGroup::idClicked, this,
            [this](int id) { emit sourceChosen(static_cast<LogTailer::Source>(id)); });
    row->addWidget(segments);

    auto* levelLabel = new QLabel(tr("Level"), this);
    row->addWidget(levelLabel);
    m_levelPicker = new QComboBox(this);
    // Ties the caption to the picker, so assistive technology can name it.
    levelLabel->setBuddy(m_levelPicker);
    // Each item carries the level's raw value, so neither the handler nor setFilter depends on the
    // translated label or the item's position.
    for (const LevelChoice& choice : kLevelChoices)
        m_levelPicker->addItem(tr(choice.label), rawValue(choice.level));
    m_levelPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated, unlike currentIndexChanged, is not emitted by setCurrentIndex. It also fires when
    // the user picks the current item again, so the same level may be sent twice.
    connect(m_levelPicker, &QComboBox::activated, this, [this](int index) {
        // Item data that maps to no level emits nothing.
        if (const auto level = logLevelFromRawValue(m_levelPicker->itemData(index).toInt()))
            emit minimumLevelChosen(*level);
    });
    row->addWidget(m_levelPicker);

    auto* search = new SearchBox(this);
    search->setMaximumWidth(240);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(8, 4, 8, 4);
    searchRow->setSpacing(4);
    auto* glass = new QLabel(search);
    glass->setPixmap(symbol("magnifyingglass").pixmap(12, 12));
    searchRow->addWidget(glass);
    m_searchField = new QLineEdit(search);
    m_searchField->setPlaceholderText(tr("Filter"));
    m_searchField->setAccessibleName(tr("Filter"));
    search->setField(m_searchField);
    app::useReadablePlaceholder(m_searchField);
    m_searchField->setFrame(false);
    // The rounded box behind draws the field's background. A palette rather
    // than a style sheet, which would cut the field off from theme changes.
    {
        // Changes a copy of the field's own palette, so only Base differs and the other colours,
        // the placeholder's among them, are kept.
        QPalette clear = m_searchField->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        m_searchField->setPalette(clear);
    }
    // textEdited rather than textChanged: setText from setFilter would trigger the latter and send
    // the text out again.
    connect(m_searchField, &QLineEdit::textEdited, this, &LogFilterBar::searchTextChosen);
    searchRow->addWidget(m_searchField, 1);
    m_clearSearch = new SymbolButton(symbol("xmark.circle.fill"), 12, search);
    m_clearSearch->setToolTip(tr("Clear Filter"));
    m_clearSearch->setAccessibleName(tr("Clear Filter"));
    // Only asks for an empty search. The field keeps its text, and this button stays visible,
    // until setFilter is called with the empty text.
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { emit searchTextChosen(QString()); });
    searchRow->addWidget(m_clearSearch);
    row->addWidget(search, 1);

    row->addStretch(0);

    m_followIndicator = new QWidget(this);
    auto* followRow = new QHBoxLayout(m_followIndicator);
    followRow->setContentsMargins(0, 0, 0, 0);
    followRow->setSpacing(5);
    m_followDot = new FollowDot(m_followIndicator);
    followRow->addWidget(m_followDot, 0, Qt::AlignVCenter);
    m_followLabel = new QLabel(m_followIndicator);
    // Live or Paused: heard when the reader's own keys pause the window.
    app::setAccessibleRole(m_followLabel, QAccessible::StatusBar);
    QFont caption = m_followLabel->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_followLabel->setFont(caption);
    useSecondaryText(m_followLabel);
    followRow->addWidget(m_followLabel);
    row->addWidget(m_followIndicator);
}

// Brings the controls in line with the given filter, touching only those that differ.
void LogFilterBar::setFilter(LogTailer::Source source, LogLevel minimumLevel, const QString& searchText)
{
    if (QAbstractButton* segment = m_sourcePicker->button(int(source)); !segment->isChecked())
        segment->setChecked(true);
    // findData gives -1 for a level the picker does not offer; the picker then keeps its current
    // item.
    const int levelIndex = m_levelPicker->findData(rawValue(minimumLevel));
    if (levelIndex >= 0 && levelIndex != m_levelPicker->currentIndex())
        m_levelPicker->setCurrentIndex(levelIndex);
    // setText moves the cursor to the end and drops the undo history. When the text just typed
    // comes back from the owner it is equal, so someone editing in the middle of a word keeps
    // their place.
    if (m_searchField->text() != searchText)
        m_searchField->setText(searchText);
    m_clearSearch->setVisible(!searchText.isEmpty());
}

// May be called repeatedly with the same state: the label is rewritten and announced only when its
// word changes. The label starts empty, so the first call announces too.
void LogFilterBar::setFollowing(bool following)
{
    m_followDot->setFollowing(following);
    const QString state = following ? tr("Live") : tr("Paused");
    if (m_followLabel->text() != state) {
        m_followLabel->setText(state);
        app::announceNameChange(m_followLabel);
    }
    m_followIndicator->setToolTip(following ? followingTooltip() : pausedTooltip());
}

QString LogFilterBar::followingTooltip()
{
    return tr("Following new log lines as they arrive");
}

QString LogFilterBar::pausedTooltip()
{
    return tr("Scrolled up. Scroll to the bottom, or press Jump to Newest, to resume.");
}

} // namespace vandril::logs
