/*
 * Implements the proxy window. The constructor loads the stored proxy into m_fields but leaves the
 * line edits empty until setFields fills them. Each editingFinished slot copies one line edit,
 * looked up by object name, into the matching field. OK writes m_fields to the settings, hands the
 * four values to the main window if one is set, and closes. Cancel and Esc only close, so nothing
 * is written.
 */
#include "dialogs/ProxyDialog.h"

#include "app/MainWindow.h"
#include "resources/Resources.h"
#include "ui_ProxyDialog.h"

#include <QLineEdit>
#include <QShortcut>

ProxyDialog::ProxyDialog(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::ProxyDialog>())
{
    initialiseResources();
    m_ui->setupUi(this);
    m_ui->password->setEchoMode(QLineEdit::Password);
    // Esc leaves the window as 取消 does.
    auto escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &ProxyDialog::on_cancel_clicked);
    // Only m_fields is loaded here; the line edits show these values only after a caller passes
    // them to setFields.
    m_fields = readProxy(*openSettings());
}

ProxyDialog::~ProxyDialog() = default;

void ProxyDialog::setMainWindow(MainWindow* window)
{
    m_mainWindow = window;
}

void ProxyDialog::setFields(const ProxySettings& proxy)
{
    m_ui->host->setText(proxy.host);
    m_ui->port->setText(proxy.port);
    m_ui->user->setText(proxy.user);
    m_ui->password->setText(proxy.password);
}

QString ProxyDialog::lineEditText(const QString& objectName) const
{
    const auto edit = findChild<QLineEdit*>(objectName);
    // When no line edit has that object name, the field becomes empty.
    return edit ? edit->text() : QString();
}

void ProxyDialog::on_host_editingFinished()
{
    m_fields.host = lineEditText(QStringLiteral("host"));
}

void ProxyDialog::on_port_editingFinished()
{
    m_fields.port = lineEditText(QStringLiteral("port"));
}

void ProxyDialog::on_user_editingFinished()
{
    m_fields.user = lineEditText(QStringLiteral("user"));
}

void ProxyDialog::on_password_editingFinished()
{
    m_fields.password = lineEditText(QStringLiteral("password"));
}

void ProxyDialog::on_ok_clicked()
{
    // The settings are written before the proxy is applied, so they are saved even when the main
    // window is gone.
    writeProxy(*openSettings(), m_fields);
    if (m_mainWindow)
        m_mainWindow->applyProxyAndLoad(m_fields.host, m_fields.port, m_fields.user, m_fields.password);
    close();
}

void ProxyDialog::on_cancel_clicked()
{
    close();
}
