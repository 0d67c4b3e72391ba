# A file-manager stand-in: a window whose label drags the files named on the command line
# with the XDND protocol (tkdnd).
package require tkdnd
wm geometry . 160x80+600+100
wm title . dolmets-drag-source
label .l -text "drag" -bg yellow
pack .l -fill both -expand 1
tkdnd::drag_source register .l DND_Files
set files $argv
bind .l <<DragInitCmd>> {list copy DND_Files $files}
