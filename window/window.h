#pragma once
// The document window: one arrangement of tracks sharing one timeline, with its playback
// engine, menus, control panel, scroll bar, file panels, status and hint lines. Commands,
// track reports and file drops all arrive at MessageReceived.
//
// Threads: everything runs on the window's thread except AddTrack, AddTrackView,
// CountTrackViews, AddRecording and SetMessage, which other threads call with the window
// locked (the lock is recursive; these take it themselves as well).

#include "app/documentwindow.h"
#include "platform/app/Messenger.h"
#include "platform/storage/Entry.h"
#include "tracks/samplescrollbar.h"
#include "tracks/sampleview.h"
#include "tracks/soundexport.h"
#include "window/arrangement.h"
#include "window/edithistory.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class BFilePanel;
class BMenu;
class BMenuBar;
class BStringView;
class ControlView;
class Dolmet;
class DolmetsPlayer;
class FilterHost;
class TrackScrollBar;
class TrackView;
class PeriodicMessage;

// What the window needs of the application: its filters, and where to send close reports and
// the items of the menus that the application handles.
struct DolmetsWindowLinks {
    FilterHost* filters = nullptr; // none: an empty "Filters" menu
    BMessenger application;        // unset: be_app
    // False: the constructor leaves the window hidden, for a subclass that must finish its
    // own construction before the window's thread may call it; it then calls Show itself.
    bool show = true;
    // Skipped for a window that is never looked at (the headless mix-down).
    PeakPictures pictures = PeakPictures::kBuilt;
};

// The kinds of files whose panels each open in the folder last used for them.
inline constexpr char kPanelProject[] = "project";
inline constexpr char kPanelDolmet[] = "dolmet";
inline constexpr char kPanelGrandmix[] = "grandmix";
inline constexpr char kPanelRange[] = "range";

class DolmetsWindow : public DocumentWindow, public TimelineScroller {
public:
    static constexpr float kBottomSpace = 48;
    // A new window's track height fits the three labels of a clip; the user may make
    // tracks taller or shorter within the limits, a step at a time from the "View" menu.
    static constexpr float kTrackHeight = 64;
    static constexpr float kMinTrackHeight = 40;
    static constexpr float kMaxTrackHeight = 400;
    static constexpr float kTrackHeightStep = 16;
    // Pixels the tracks scroll for a notch of the wheel.
    static constexpr float kTrackScrollStep = 24;
    static constexpr float kMinWidth = 320;
    static constexpr float kMaxSize = 100000;
    // Zooming out stops where the arrangement fits this many times into the view; the wheel
    // zooms in no further than this many seconds.
    static constexpr float kMaxZoomOut = 10;
    static constexpr float kMinVisibleTime = 0.001f;
    static const char kStatusText[];
    static const char kOutputLostText[];
    static const char kOutputBackText[];
    static const char kHintText[];

    // With an entry the window starts with one track holding that file as a clip at time 0.
    DolmetsWindow(int32 width, int32 height, int32 id, BEntry* entry,
                  DolmetsWindowLinks links = {});
    ~DolmetsWindow() override;

    // --- The application's side --------------------------------------------------------
    void ConfirmQuit() override { quit_confirmed = true; }
    int32 CountTrackViews() const override;
    void AddTrack(BEntry* entry) override;
    bool AddRecording(int8* data, int32 bytes, int32 frames, int32 channels,
                      int32 rate) override;
    bool AskBeforeQuit() override;
    void WriteRecovery() override;
    bool OpenRecovered(const char* folder) override;
    // Closing with unsaved changes first asks whether to save them.
    bool QuitRequested() override;

    void MessageReceived(BMessage* message) override;
    void FrameResized(float width, float height) override;
    void ScrollBarMoved(float value) override;

    void SetMessage(const char* text);
    void SetEnabled(BMenu* menu, uint32 command, bool enabled);

    // --- Tracks and timeline -------------------------------------------------------------
    TrackView* GetTrackView(int32 index) const;
    TrackView* ActiveTrackView() const;
    void ActivateTrackView(TrackView* track);
    TrackView* AddTrackView();
    void RemoveTrackView(TrackView* track);
    // Sets the track's height (clamped to the limits); the window grows or shrinks with it.
    void SetTrackHeight(TrackView* track, float height);
    // Every track's height changed by delta pixels.
    void ChangeTrackHeights(float delta);
    // Scrolls the track area so that pixel y of the tracks is its top row.
    void ScrollTracksTo(float y);
    void CalcTotalTime();
    void SetVisibleTime(float time);
    void SetScrollBar(float range, float value, float proportion);
    void ZoomIn();
    void ZoomOut();
    // Multiplies the visible time by factor keeping the time at the lane's x (window
    // coordinates) under it, within the zoom limits.
    void ZoomAround(float window_x, float factor);
    void ShowAll();
    // The view becomes the active track's range.
    void ShowRange();
    void PlayAll(TrackView* track);
    void PlayDisplay(TrackView* track);
    void PlayRange(TrackView* track);
    void PlayGrandMix();
    // "Loop range": while it is on and the active track has a range, the play commands above
    // repeat that range until stopped.
    bool LoopRange() const { return loop_range; }
    void StopPlayingAll();
    // "Record here": the arrangement plays from the insert point (from 2 s before the range,
    // keeping only the range) while the record window's input is recorded into a new file
    // of the takes folder; the stop ends both and the take becomes a clip on a new track.
    // A second call while a take runs ends it.
    void RecordHere();
    // "Measure latency…": the count-in's clicks are played and listened for on the record
    // window's input; how much later than the drivers tell they come back is kept as the
    // latency correction of later takes, and told in the status line (or why not).
    void MeasureLatency();
    bool TakeRunning() const { return take.stage != TakeStage::kNone; }
    // Where this window's takes go: "NAME takes" beside the project, else the user's data
    // folder's dolmets/takes.
    std::string TakesFolder() const;

    // --- Mixer ---------------------------------------------------------------------------
    // The master gain in dB (−∞ … +6), heard from the next buffer on and used by the
    // grandmix and the range save.
    void SetMasterGainDb(float db);
    float MasterGainDb() const { return master_db; }
    // Every track's sounding gain from the settings of all (a solo silences the others);
    // after any track's settings, or the set of tracks, changed.
    void UpdateMixGains();

    // --- Files ---------------------------------------------------------------------------
    // Null directory or name: the current project's.
    void SaveProject(const entry_ref* directory, const char* name);
    status_t IsProject(BEntry* entry);
    status_t LoadProject(BEntry* entry) override;
    // LoadProject, and the project becomes the first of the recent ones.
    status_t OpenProject(BEntry* entry);
    // The mix of every track into directory/name; false, the file as it was and an alert
    // telling why, when it could not be written. progress (may be empty) also gets the
    // fraction done, 0 … 1, after every chunk.
    // format: as chosen in the panel; without one, the name's extension chooses the type
    // (.wav, .flac; AIFF otherwise) at 16 bits.
    bool SaveGrandMix(const entry_ref* directory, const char* name,
                      const std::function<void(float)>& progress = {},
                      std::optional<ExportFormat> format = std::nullopt);
    // The grandmix written whole to path or not at all, without a message; B_OK or why not.
    // frames gets the frames written, clipped (may be null) the samples limited at full scale.
    status_t WriteGrandMix(const char* path, const std::function<void(float)>& progress,
                           uint32* frames, ExportFormat format = {}, uint64* clipped = nullptr);

    // --- Unsaved changes -----------------------------------------------------------------
    // The arrangement changed: tracks or clips added, moved or removed, a filter applied. The
    // new arrangement becomes a step of the undo history, named by action ("move clip");
    // files holds what a filter did to sound files.
    void NoteChange(const char* action, std::vector<FileBackup> files = {});
    // Whether it changed since the window was made, loaded or saved.
    bool HasChanges() const { return change_count != saved_count; }
    // The folder the unsaved arrangement is kept in; empty when none is kept.
    const std::string& RecoveryFolder() const { return recovery_folder; }

    // --- Editing (window/windowedits.cpp) -------------------------------------------------
    // The arrangement the views hold. clips, when given, gets each track's clips in the
    // order of the value.
    Arrangement TakeArrangement(std::vector<std::vector<Dolmet*>>* clips = nullptr);
    // Brings the views to the value by the smallest change: clips that stay are kept, moved
    // ones moved, the others made or destroyed. Clips playing a file of rebuilt are made
    // again (the file has changed under them).
    void ApplyArrangement(const Arrangement& value, const std::set<std::string>& rebuilt = {});
    const EditHistory& History() const { return *history; }
    void Undo();
    void Redo();

    // --- Inspection (with the window locked) ---------------------------------------------
    float ViewStart() const { return view_start; }
    float VisibleTime() const { return visible_time; }
    float TotalTime() const { return total_time; }
    float TracksTop() const { return tracks_top; }
    // The view holding the tracks, scrolled by its vertical bar (shown only when needed).
    BView* TrackArea() const { return track_area; }
    BScrollBar* TrackBar() const;
    float TrackScroll() const { return track_scroll; }
    int32 WindowId() const { return window_id; }
    bool QuitConfirmed() const { return quit_confirmed; }
    const std::string& ProjectName() const { return project_name; }
    DolmetsPlayer* Player() const { return player.get(); }
    ControlView* Controls() const { return control_view; }
    SampleScrollBar* ScrollBar() const { return scroll_bar; }
    BMenuBar* MenuBar() const { return menu_bar; }
    BMenu* MenuNamed(const char* name) const;
    const char* StatusText() const;
    BFilePanel* OpenPanel() const { return open_panel.get(); }
    BFilePanel* SavePanel() const { return save_panel.get(); }
    BFilePanel* RangePanel() const { return range_panel.get(); }
    Dolmet* SaveClip() const { return save_clip; }

private:
    // What follows the save question once it is answered and the save done. Ordered: a quit
    // also closes the window.
    enum class AfterSave { kNothing, kClose, kQuit };

    void AskToSave(AfterSave then);
    void HandleSaveQuestion(BMessage* message);
    // The arrangement as it is now is in its project file.
    void ChangesSaved();
    // Sets quit_confirmed and asks the application to close the window (MSG_WINDOW_CLOSED);
    // for a quit, the application then goes on to the next window.
    void ReportClosing(AfterSave then = AfterSave::kClose);
    void UpdateTitle();
    void RemoveRecovery();
    // A clip playing from a file of the recovery folder: saved beside the project as a clip
    // kept only in memory is.
    bool IsRecoveredClip(const Dolmet* clip) const;
    // The project file's text; path_of gives each clip's path ("" leaves the clip out).
    std::string ArrangementText(const std::function<std::string(const Dolmet*)>& path_of) const;
    void BuildMenus(FilterHost* filters);
    // A LADSPA or LV2 plugin of the "Filters" menu (its key) was chosen.
    void HandlePluginChosen(const char* key);
    // The window's height follows a change of dh in the tracks' height: it grows, up to the
    // bottom of the screen's work area, and shrinks while the tracks still fill it.
    void ResizeForTracks(float dh);
    // Places the tracks and the vertical bar in the track area. Room below the tracks goes to
    // them (their heights grow in proportion); tracks that do not fit scroll.
    void LayoutTracks();
    float TracksHeight() const;
    void PushView();
    // The zoom-out button and menu item.
    void EnableZoomOut(bool enabled);
    void UpdateScrollBar();
    void HandleDrop(BMessage* message);
    // The wheel scrolls the timeline, with Shift the tracks; with Ctrl it zooms around the
    // pointer.
    void HandleWheel(BMessage* message);
    // True, with a status message naming it, when the entry names something that exists but
    // is not a regular file (a folder, device, FIFO or socket): it is never opened as sound.
    bool RefuseNonRegular(const BEntry& entry);
    void HandleRangeChanged(BMessage* message);
    void HandleDolmetActivated(BMessage* message);
    void HandleSavePanel(BMessage* message);
    void HandleFilterChosen(BMessage* message);
    void HandleFilterApply(BMessage* message);
    void HandleFilterDone(BMessage* message);
    void ReloadSharedFiles(const std::vector<entry_ref>& files);
    void HandleFilterPreview(BMessage* message);
    void ShowSavePanel(const char* title, const char* name);
    // The project's folder, where panels open before a folder was used for their kind; empty
    // without a project.
    std::string ProjectFolder() const;
    void PrepareClipSave(const char* title);
    // format: as chosen in the panel; without one, the title's (16 bits).
    void SaveClipAs(const entry_ref* directory, const char* name, const char* title,
                    std::optional<ExportFormat> format);
    status_t SaveMemoryClips(const BDirectory& directory, const char* project,
                             std::string* failed);
    void ShowSaveAlert(const char* name, status_t reason);
    void PostToApplication(BMessage* message);
    TrackView* TrackWithId(BMessage* message) const;
    // Editing (window/windowedits.cpp).
    uint64 TrackKey(const TrackView* track);
    void ApplyClips(SampleView* lane, const std::vector<ClipRef>& wanted,
                    const std::set<std::string>& rebuilt);
    Dolmet* MakeClip(SampleView* lane, const ClipRef& clip);
    // Applies the value and records it as a step named action.
    void Commit(const Arrangement& value, const char* action);
    void UpdateEditMenu();
    void UpdateEditItems();
    void HandleEditCommand(uint32 command);
    void HandleMoveToTrack(BMessage* message);
    // Plays the copy buffer's clips through a track of their own, which is never shown.
    void PlayCopyBuffer();
    // Copies of the files the filter about to run on the track may rewrite; false, with a
    // message, when one could not be kept.
    bool BackUpFilterFiles(TrackView* track, std::vector<FileBackup>* files);

    enum class TakeStage { kNone, kAsked, kRecording };
    struct Take {
        TakeStage stage = TakeStage::kNone;
        float start = 0;      // timeline time of the take's first frame
        float play_start = 0; // where the playback begins
        float end = -1;       // the range's end; -1 from an insert point
        bool stopping = false; // stopped before the record window began it
        bool then_close = false;
        bool count_in = false;
        bool measuring = false; // a latency measurement, not a take
        std::string path;
        int32 number = 0;
    };
    void HandleTakeStarted(BMessage* message);
    void HandleTakeDone(BMessage* message);
    void HandleTakeFailed(BMessage* message);
    void SendTakeMessage(uint32 what);
    // Arms the take's sync and asks the record window to begin; false when another window
    // records a take.
    bool BeginTake(float start, float play_start, float end, bigtime_t offset, bigtime_t keep,
                   bool measuring);
    // The stretch the play commands repeat: the active track's range while "Loop range" is on;
    // false when they play as usual.
    bool LoopStretch(float* from, float* to) const;
    // "Loop range" is enabled exactly when the active track has a range.
    void UpdateLoopItem();
    bool loop_range = false;
    // lag: TakeSync::StartLag of the measurement's recording.
    void FinishMeasurement(const char* path, int64 frames, int32 channels, int32 rate, int64 lag);
    // A close during a take waits for the take's clip; true when it was put off for it.
    bool CloseAfterTake();

    const int32 window_id;
    bool quit_confirmed = false;
    Take take;
    // Ends a measurement whose input brings nothing (MSG_STOP once its time is up).
    std::unique_ptr<PeriodicMessage> measure_limit;
    FilterHost* const filters;
    BMessenger application;
    const PeakPictures pictures;

    bool show_loaded_posted = false; // see MSG_DOLMET_LOADED
    std::vector<TrackView*> tracks;
    float view_start = 0;
    float visible_time = 10;
    float total_time = 0;
    float frame_width;
    float frame_height;
    float tracks_top = 0;
    BView* track_area = nullptr;
    TrackScrollBar* track_bar = nullptr;
    float track_scroll = 0;
    float bottom_space = kBottomSpace;
    std::unique_ptr<DolmetsPlayer> player;
    float master_db = 0;

    BMenuBar* menu_bar = nullptr;
    BMenu* project_menu = nullptr;
    BMenu* dolmet_menu = nullptr;
    BMenu* edit_menu = nullptr;
    BMenu* play_menu = nullptr;
    BMenu* range_menu = nullptr;
    BMenu* view_menu = nullptr;
    BMenu* filter_menu = nullptr;
    ControlView* control_view = nullptr;
    BStringView* hint_line = nullptr;
    SampleScrollBar* scroll_bar = nullptr;
    BStringView* status_line = nullptr;

    std::unique_ptr<BFilePanel> open_panel;
    std::unique_ptr<BFilePanel> save_panel;
    std::unique_ptr<BFilePanel> range_panel;
    Dolmet* save_clip = nullptr;
    // The formats last chosen in the save panels, offered first the next time.
    ExportFormat grandmix_format;
    ExportFormat clip_format;
    ExportFormat range_format;

    // The filter runs going on: clips still at it, clips done, the first failure's text.
    struct FilterRuns {
        std::string filter;
        int32 pending = 0;
        int32 applied = 0;
        std::string failure;
        image_id id = -1; // of the filter, while all runs are of one
        std::vector<entry_ref> files; // changed by the runs
    } filter_runs;

    entry_ref project_dir;
    BEntry project_entry;
    std::string project_name;

    // Every change counts one up; saving copies the count. recovered_count is the count that
    // the recovery folder holds.
    uint64 change_count = 0;
    uint64 saved_count = 0;
    uint64 change_serial = 0; // the last count given to a change; counts never repeat
    uint64 recovered_count = 0;
    std::string recovery_folder;
    bool asking = false; // the save question is on screen

    std::unique_ptr<EditHistory> history;
    std::unordered_map<const TrackView*, uint64> track_keys;
    uint64 next_track_key = 1;
    // Filters asked for while others still run: applied once those are done, so that each
    // finds the files it backs up as the last one left them.
    std::vector<BMessage> waiting_filters;
    TrackView* buffer_track = nullptr; // plays the copy buffer; not one of the tracks
    AfterSave after_save = AfterSave::kNothing;
};

// The application's factory for document windows (DolmetsWindowFactory::document_window).
DocumentWindow* make_dolmets_window(int32 width, int32 height, int32 id, BEntry* entry);
