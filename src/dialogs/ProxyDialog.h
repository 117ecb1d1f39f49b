#pragma once

#include "app/Settings.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class ProxyDialog;
}
class MainWindow;

// The HTTP proxy window. Typed text reaches the fields when a line edit finishes editing;
// Save writes them, applies the proxy and reloads the start page.
class ProxyDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ProxyDialog(QWidget* parent = nullptr);
    ~ProxyDialog() override;

    void setMainWindow(MainWindow* window);
    // Fills the line edits (the fields themselves change only on editingFinished).
    void setFields(const ProxySettings& proxy);
    const ProxySettings& fields() const { return m_fields; }

private slots:
    void on_host_editingFinished();
    void on_port_editingFinished();
    void on_user_editingFinished();
    void on_password_editingFinished();
    void on_ok_clicked();
    void on_cancel_clicked();

private:
    QString lineEditText(const QString& objectName) const;

    std::unique_ptr<Ui::ProxyDialog> m_ui;
    QPointer<MainWindow> m_mainWindow;
    ProxySettings m_fields;
};
