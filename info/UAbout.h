#pragma once
// The about window: product, credits, the encoder library's version, and an icon that
// opens the home page in the web browser.
#include "about.h"
#include "form.h"

#include <functional>

class QLabel;
class QUrl;
namespace platform { class FlatButton; class Panel; }

// Opens a web address in the user's browser; false when that failed.
using UrlOpener = std::function<bool(const QUrl &url)>;
// Replaces the opener (QDesktopServices::openUrl by default); returns the previous one.
UrlOpener setUrlOpener(UrlOpener opener);

class TFormAbout : public platform::Form {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *parent = nullptr);

    // How the window loads the encoder library and learns its version.
    void setBladeEncAccess(BladeEncAccess access) { bladeEnc_ = std::move(access); }

    platform::Panel *PanelInfo;
    QLabel *ImgIcon;
    platform::Panel *Panel2;
    QLabel *Label1;
    QLabel *Label4;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *LblFreeware;
    QLabel *Label6;
    platform::Panel *Panel4;
    platform::Panel *PanelBladeInfo;
    QLabel *Label7;
    QLabel *LblBladeInfo;
    platform::FlatButton *BtnOK;

    void ImgIconClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BtnOKClick();

    BladeEncAccess bladeEnc_;
};

extern TFormAbout *FormAbout;
