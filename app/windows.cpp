#include "windows.h"

#include "UAbout.h"
#include "UHaupt.h"
#include "UOpts.h"
#include "UProgress.h"
#include "UTagEdit.h"
#include "UWavInfo.h"

void CreateWindows()
{
    Haupt = new THaupt;
    FormWavInfo = new TFormWavInfo;
    FormOptions = new TFormOptions;
    FormAbout = new TFormAbout;
    FormAbout->setBladeEncAccess(Haupt->bladeEncAccess());
    FormTagEditor = new TFormTagEditor;
    FormProgress = new TFormProgress;
}

void DestroyWindows()
{
    delete FormProgress;
    FormProgress = nullptr;
    delete FormTagEditor;
    FormTagEditor = nullptr;
    delete FormAbout;
    FormAbout = nullptr;
    delete FormOptions;
    FormOptions = nullptr;
    delete FormWavInfo;
    FormWavInfo = nullptr;
    delete Haupt;
    Haupt = nullptr;
}
