# Rewrites the include lines of files written against the folders before the platform was
# split into rooms (terminal, files, devices), the journal got its room in store and the
# single-sound functions joined the editor. Apply with: sed -i -f scripts/move_includes.sed FILE...
# then clang-format -i FILE... to sort the includes again. A file of the store layer that used
# "store/single_sound.h" for the .SND name rule or the clear template takes
# "store/record_file.h" instead (editor/single_sound.h includes it for the layers above).
s#"platform/file_system.h"#"platform/files/file_system.h"#g
s#"platform/file.h"#"platform/files/file.h"#g
s#"platform/replace_file.h"#"platform/files/replace_file.h"#g
s#"platform/drives.h"#"platform/files/drives.h"#g
s#"platform/clock.h"#"platform/devices/clock.h"#g
s#"platform/speaker.h"#"platform/devices/speaker.h"#g
s#"platform/printer.h"#"platform/devices/printer.h"#g
s#"platform/spooler_printer.h"#"platform/devices/spooler_printer.h"#g
s#"store/single_sound.h"#"editor/single_sound.h"#g
s#"store/journal.h"#"store/journal/journal.h"#g
s#"store/journal_format.h"#"store/journal/journal_format.h"#g
s#"platform/terminal_check.h"#"platform/terminal/terminal_check.h"#g
s#"store/history_access.h"#"store/journal/history_access.h"#g
s#"platform/local_time.h"#"platform/devices/local_time.h"#g
