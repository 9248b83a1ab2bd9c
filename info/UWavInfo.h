#pragma once
// The wave info window: format, sample rate, channels, bits, size, playing time, picture
// and, when asked, loudness of one recording, filled by the main window's "?" command and
// emptied when it hides.
#include "form.h"
#include "wavinfo.h"

class LoudnessProbe;
class QGroupBox;
class QLabel;
namespace platform { class FlatButton; }

class TFormWavInfo : public platform::Form, public WavInfoView {
    Q_OBJECT
public:
    explicit TFormWavInfo(QWidget *parent = nullptr);

    void showWavInfo(const WavInfoTexts &texts) override;
    void showWavInfoModal() override { ShowModal(); }

    QGroupBox *GroupBox1;
    QGroupBox *GroupBox2;
    QLabel *LblFile;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *LblFormat;
    QLabel *LblSamplerate;
    QLabel *LblChannels;
    QLabel *LblBits;
    QLabel *LblSize;
    QLabel *Label11;
    QLabel *LblTime;
    QLabel *Label12;
    QLabel *LblPicture;
    QLabel *Label13;
    // "Measure" until the loudness is asked for; then "Measuring..." and the figures in
    // LblLoudness.
    platform::FlatButton *BtnMeasure;
    QLabel *LblLoudness;
    platform::FlatButton *BtnOk;

protected:
    void FormHide() override;
    void FormKeyPress(QChar key) override;

private:
    void BtnOkClick();
    void BtnMeasureClick();

    QString path_;  // the file shown
    LoudnessProbe *probe_;
};

extern TFormWavInfo *FormWavInfo;
