// libcurl's process-wide set-up, done once before the first use of any of its calls.
#pragma once

namespace halvek::net
{
void ensureCurl();
}
