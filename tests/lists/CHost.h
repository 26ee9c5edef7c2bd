#ifndef TESTS_LISTS_CHOST_H
#define TESTS_LISTS_CHOST_H
/* A host written in C that knows the lists only through zymparams.h. */
#include "zymparams.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills and reads the list as a foreign host would. Returns 0 when every step
 * gave what the header promises, otherwise the number of the first step that
 * did not. */
int CHostDriveList(IzymParamsListA *list);

#ifdef __cplusplus
}
#endif

#endif
