#pragma once

namespace local_time_zone {

// Makes the C library keep the local time zone it loaded instead of checking
// the zone file again on every local-time conversion. Without TZ, glibc looks
// up "/etc/localtime" with a stat call each time a date is converted (every
// timestamp of a report costs one); with TZ naming that same file it reads it
// once. The zone in use does not change; a change of the system's zone is seen
// at the next start. Call first thing in main(), before any thread starts.
// Does nothing when TZ is already set or off Linux.
void KeepLoaded();

} // namespace local_time_zone
