#pragma once

#include <zibwidgets_export.h>

#include <QDialog>
#include <QSharedPointer>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;

/** Optional extras for a message box; a null pointer means none. */
struct CustomMessageBoxPod
{
    QString checkBoxText; ///< when not empty, a check box with this text under the message
    bool checkBoxChecked = false;
};

/** The host's modal message box. Use it through ThemeMessageBox (thememessagebox.h). */
class ZIBWIDGETS_EXPORT ZibMessageBox : public QDialog
{
    Q_OBJECT

public:
    enum Theme { ThemeDefault = 0, ThemeLight = 1 };

    /** Button values are those of QMessageBox::StandardButton. */
    enum StandardButton {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Save = 0x00000800,
        Yes = 0x00004000,
        No = 0x00010000,
        Retry = 0x00080000,
        Ignore = 0x00100000,
        Close = 0x00200000,
        Cancel = 0x00400000,
    };
    Q_DECLARE_FLAGS(StandardButtons, StandardButton)
    Q_FLAG(StandardButtons)

    ZibMessageBox(QWidget *parent, Theme theme, const QString &title, const QString &text,
                  StandardButtons buttons, StandardButton defaultButton,
                  QSharedPointer<CustomMessageBoxPod> option);
    ~ZibMessageBox() override;

    QString title() const;
    QString text() const;
    Theme theme() const;
    /** The button that closed the box, NoButton while it is open or when it was dismissed. */
    StandardButton clickedButton() const;

    /** Esc (and the close button, and closing the window) answers Cancel when the box has one,
     *  else NoButton. */
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    /** Shows the box window-modal and returns at once; finished() reports the button. */
    void open() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void addButtons(StandardButtons buttons, StandardButton defaultButton);
    void finish(StandardButton button);

    Theme m_theme;
    QString m_title;
    QString m_text;
    QSharedPointer<CustomMessageBoxPod> m_option;
    StandardButton m_clicked = NoButton;
    StandardButton m_escapeButton = NoButton;
    QWidget *m_titleRow = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QCheckBox *m_checkBox = nullptr;
    QAbstractButton *m_closeButton = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
    // Width of the painted shadow around the box; 0 where the window cannot be translucent.
    int m_shadow = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZibMessageBox::StandardButtons)
