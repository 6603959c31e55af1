#include "bridge/RequestBudget.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

RequestBudget& RequestBudget::shared()
{
    static RequestBudget budget;
    return budget;
}

bool RequestBudget::Share::hold(qint64 wanted)
{
    const qint64 rest = others();
    // Began while nothing else held anything: at most one such share grows
    // past the limit at a time, since others arriving meanwhile count what
    // it holds.
    if (wanted > 0 && rest == 0)
        alone = true;
    if (wanted > bytes && wanted > SMALL_BYTES && !alone && rest + wanted > budget.limitBytes)
        return false;
    set(wanted);
    return true;
}

void RequestBudget::Share::set(qint64 wanted)
{
    budget.totalBytes += wanted - bytes;
    bytes = wanted;
    // Holding nothing, it begins afresh: its next message is alone only
    // if nothing else holds anything then.
    if (bytes == 0)
        alone = false;
}

void RequestBudget::mapBigBlocksApart()
{
#ifdef __GLIBC__
    // A fixed threshold also ends the allocator's raising of it.
    mallopt(M_MMAP_THRESHOLD, BIG_BLOCK_BYTES);
#endif
}
