#include "windows.h"

#include "UAbout.h"
#include "UHaupt.h"
#include "UOpts.h"
#include "UProgress.h"
#include "URunReport.h"
#include "batchrun.h"
#include "UTagEdit.h"
#include "UWavInfo.h"

void CreateWindows()
{
    Haupt = new THaupt;
    // The other windows belong to the main window: they stay above it and are minimised
    // with it, as the application's windows.
    FormWavInfo = new TFormWavInfo(Haupt);
    FormOptions = new TFormOptions(Haupt);
    FormAbout = new TFormAbout(Haupt);
    FormAbout->setBladeEncAccess(Haupt->bladeEncAccess());
    FormTagEditor = new TFormTagEditor(Haupt);
    FormProgress = new TFormProgress(Haupt);
    // After a run with ErrorsInList that had failures or skips, its report over the main
    // window.
    SetReportOpener([](BatchHost &host, const run::RunReport &report) {
        return ShowRunReport(host, report, Haupt);
    });
}

void DestroyWindows()
{
    SetReportOpener({});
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
