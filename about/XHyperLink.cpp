#include "about/XHyperLink.h"

#include "core/Paths.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "res/Resources.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>

const QEvent::Type WM_XHYPERLINK_CLICKED = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {

// Registry default values are read into 260 bytes: at most 129 characters and the terminator.
constexpr std::uint32_t kRegisteredValueBytes = 260;
// The browser's command line, location included, fits in 520 units with its terminator.
constexpr qsizetype kCommandLineUnits = 520;

MessageBeepFunction& BeepFunction() {
    static MessageBeepFunction beep = [] { QApplication::beep(); };
    return beep;
}

// The default value of a key below HKEY_CLASSES_ROOT; false when the key cannot be opened or
// its value cannot be read (missing or too long).
bool ReadClassesRootDefault(const QString& subKey, QString* text) {
    platform::RegKey key;
    if (key.Open(platform::Hive::ClassesRoot, subKey, platform::KEY_QUERY_VALUE) != platform::ERROR_SUCCESS)
        return false;
    QByteArray data(kRegisteredValueBytes, '\0');
    std::uint32_t size = kRegisteredValueBytes;
    if (key.QueryValue(QString(), nullptr, data.data(), &size) != platform::ERROR_SUCCESS)
        return false;
    data.truncate(size);
    *text = platform::TextOfWideData(data);
    return true;
}

// Starts the browser registered for HTML files with location, without waiting for it: 32 when
// it was started, 2 when it was not, or kShellFailed when no browser is registered (or its
// command line would not fit).
int OpenWithRegisteredBrowser(const QString& location) {
    QString type;
    QString command;
    if (!ReadClassesRootDefault(QStringLiteral(".htm"), &type) ||
        !ReadClassesRootDefault(type + QStringLiteral("\\shell\\open\\command"), &command))
        return CXHyperLink::kShellFailed;
    qsizetype cut = command.indexOf(QStringLiteral("\"%1\""));
    if (cut < 0)
        cut = command.indexOf(QStringLiteral("%1"));
    if (cut >= 0)
        command.truncate(cut);
    command += QLatin1Char(' ') + location;
    // A command line that would not fit is not started in part.
    if (command.size() >= kCommandLineUnits)
        return CXHyperLink::kShellFailed;
    return RunCommandLine(command);
}

} // namespace

MessageBeepFunction SetMessageBeep(MessageBeepFunction beep) {
    MessageBeepFunction previous = std::move(BeepFunction());
    BeepFunction() = beep ? std::move(beep) : [] { QApplication::beep(); };
    return previous;
}

void MessageBeep() {
    BeepFunction()();
}

CXHyperLink::CXHyperLink() {
    m_hoverTimer.setInterval(kHoverTimerMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CXHyperLink::OnTimer);
}

CXHyperLink::~CXHyperLink() {
    m_hoverTimer.stop();
}

bool CXHyperLink::SubclassDlgItem(int id, QWidget* parent) {
    if (!parent || m_bBound)
        return false;
    QLabel* label = nullptr;
    for (QLabel* child : parent->findChildren<QLabel*>(QString::number(id), Qt::FindDirectChildrenOnly)) {
        if (child != this) {
            label = child;
            break;
        }
    }
    if (!label)
        return false;
    setParent(parent);
    setObjectName(label->objectName());
    setFont(label->font());
    setFrameStyle(label->frameStyle());
    setContentsMargins(label->contentsMargins());
    setMargin(label->margin());
    setIndent(label->indent());
    setTextFormat(label->textFormat());
    setAlignment(label->alignment());
    setText(label->text());
    setGeometry(label->geometry());
    stackUnder(label);
    const bool explicitlyHidden = label->testAttribute(Qt::WA_WState_ExplicitShowHide) && label->isHidden();
    const bool visible = label->isVisible();
    delete label;
    if (explicitlyHidden)
        hide();
    else if (visible)
        show();
    m_bBound = true;
    PreSubclassWindow();
    return true;
}

void CXHyperLink::PreSubclassWindow() {
    // Clicks reach a label without asking; moves must be asked for, to notice hovering.
    setMouseTracking(true);
    if (m_strLink.isEmpty())
        m_strLink = text();
    if (text().isEmpty() && !m_strLink.isEmpty())
        SetWindowText(m_strLink);
    m_StdFont = font();
    m_UnderlineFont = m_StdFont;
    m_UnderlineFont.setUnderline(true);
    FitToText();
    ChooseLinkCursor();
    if (m_bToolTip) {
        m_bToolTipCreated = true;
        setToolTip(m_strLink);
    }
    ApplyTextColour();
}

void CXHyperLink::SetLinkTarget(const QString& target) {
    m_strLink = target;
    if (IsWindow()) {
        FitToText();
        if (m_bToolTipCreated && m_bToolTip)
            setToolTip(target);
    }
}

void CXHyperLink::SetColours(const QColor& link, const QColor& visited, const QColor& hover) {
    m_crLinkColour = link;
    m_crVisitedColour = visited;
    m_crHoverColour = hover;
    ApplyTextColour();
}

QColor CXHyperLink::CurrentTextColour() const {
    if (m_bIsHovering)
        return m_crHoverColour;
    return m_bVisited ? m_crVisitedColour : m_crLinkColour;
}

void CXHyperLink::SetBackgroundColour(const std::optional<QColor>& colour) {
    m_crBackground = colour;
    update();
}

void CXHyperLink::SetVisited(bool visited) {
    m_bVisited = visited;
    ApplyTextColour();
}

void CXHyperLink::SetUnderline(int mode) {
    if (mode == m_nUnderline)
        return;
    if (IsWindow()) {
        // Underlined always for 1; otherwise plain until the mouse comes over the link.
        setFont(mode == 1 ? m_UnderlineFont : m_StdFont);
        update();
    }
    m_nUnderline = mode;
}

void CXHyperLink::SetAutoSize(bool fitToText) {
    m_bAdjustToFit = fitToText;
    if (fitToText && IsWindow())
        FitToText();
}

void CXHyperLink::EnableTooltip(bool active) {
    m_bToolTip = active;
    if (m_bToolTipCreated)
        setToolTip(active ? m_strLink : QString());
}

void CXHyperLink::SetWindowText(const QString& text) {
    setText(QString());
    repaint();
    setText(text);
    FitToText();
}

void CXHyperLink::FitToText() {
    if (!IsWindow() || !m_bAdjustToFit)
        return;
    const QSize textSize = QFontMetrics(m_UnderlineFont).size(Qt::TextSingleLine, text());
    const QRect old = geometry();
    const int newWidth = textSize.width() + (width() - contentsRect().width());
    const int newHeight = textSize.height() + (height() - contentsRect().height());
    // Edges as the window manager of dialogs counts them: right and bottom lie just outside.
    int left = old.x();
    int right = old.x() + old.width();
    int top = old.y();
    int bottom = old.y() + old.height();
    const Qt::Alignment align = alignment();
    if (align & Qt::AlignHCenter) {
        const int half = (old.width() - newWidth) / 2;
        left += half;
        right -= half;
    } else if (align & Qt::AlignRight) {
        left = right - newWidth;
    } else {
        right = left + newWidth;
    }
    if (align & Qt::AlignVCenter) {
        const int half = (old.height() - newHeight) / 2;
        top += half;
        bottom -= half;
    } else {
        bottom = top + newHeight;
    }
    setGeometry(left, top, right - left, bottom - top);
}

void CXHyperLink::ChooseLinkCursor() {
    if (m_bHasCursor)
        return;
    setCursor(Qt::PointingHandCursor);
    m_bHasCursor = true;
}

void CXHyperLink::ApplyTextColour() {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, CurrentTextColour());
    setPalette(colours);
    update();
}

void CXHyperLink::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bIsHovering) {
        m_bIsHovering = true;
        if (m_nUnderline == -1)
            setFont(m_UnderlineFont);
        ApplyTextColour();
        m_hoverTimer.start();
    }
    QLabel::mouseMoveEvent(event);
}

void CXHyperLink::OnTimer() {
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    m_bIsHovering = false;
    m_hoverTimer.stop();
    if (m_nUnderline != 1)
        setFont(m_StdFont);
    ApplyTextColour();
}

void CXHyperLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnClicked();
    QLabel::mousePressEvent(event);
}

void CXHyperLink::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void CXHyperLink::OnClicked() {
    m_bIsHovering = false;
    // The link counts as used at once (a link that opens nothing, too); the opener is not waited
    // for, and the link goes back to unused when the opener reports that nothing could open it.
    const bool visitedBefore = m_bVisited;
    m_bVisited = true;
    if (m_bOpenTarget) {
        const QPointer<CXHyperLink> link(this);
        const QString target = m_strLink;
        OpenLinkTarget(target, m_bNewWindowVerb, [link, target, visitedBefore](int result) {
            if (link)
                link->OnOpened(result, target, visitedBefore);
            else if (result < 32)
                platform::MessageBox(nullptr, UrlCannotBeOpenedText().arg(target), res::AppTitle(),
                                     platform::MB_OK | platform::MB_ICONQUESTION);
        });
    }
    ApplyTextColour();
    QWidget* parent = parentWidget();
    if (m_bNotifyParent && parent) {
        const int id = objectName().toInt();
        CXHyperLinkClickedEvent message(id);
        QCoreApplication::sendEvent(parent, &message);
        emit clicked(id);
    }
}

void CXHyperLink::OnOpened(int result, const QString& target, bool visitedBefore) {
    // 32 is the registered browser started by the fallback: the link was opened.
    if (result >= 32) {
        m_bVisited = true;
        ApplyTextColour();
        return;
    }
    m_bVisited = visitedBefore;
    ApplyTextColour();
    MessageBeep();
    platform::MessageBox(window(), UrlCannotBeOpenedText().arg(target), res::AppTitle(),
                         platform::MB_OK | platform::MB_ICONQUESTION);
}

void CXHyperLink::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_crBackground.value_or(palette().color(QPalette::Window)));
    }
    QLabel::paintEvent(event);
}

void CXHyperLink::OpenLinkTarget(const QString& location, bool newWindowVerb,
                                 std::function<void(int result)> done) {
    // The desktop's handler has one way of opening: a new window or not is its own choice.
    Q_UNUSED(newWindowVerb);
    if (location.isEmpty()) {
        done(kEmptyTarget);
        return;
    }
    platform::ShellOpenAsync(location, [location, done](bool opened) {
        done(opened ? kShellOpened : OpenWithRegisteredBrowser(location));
    });
}
