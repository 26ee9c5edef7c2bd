/* Compiled as C: proves that zymparams.h alone is enough to use a list. */
#include "CHost.h"

#include <string.h>

/* kBeta and kBetaUpper differ only in case, so the IndexOf step shows that wide lookups ignore
   case. kGamma is the value stored under Beta. */
static const zymChar16 kBeta[] = {'B', 'e', 't', 'a', 0};
static const zymChar16 kBetaUpper[] = {'B', 'E', 'T', 'A', 0};
static const zymChar16 kGamma[] = {'g', 'a', 'm', 'm', 'a', 0};

/* Walks both strings until a differs or ends. Comparing the current characters then tells whether
   both ended together. */
static int WideEquals(const zymChar16 *a, const zymChar16 *b) {
  while (*a != 0 && *a == *b) { ++a; ++b; }
  return *a == *b;
}

int CHostDriveList(IzymParamsListA *list) {
  IzymParamsListW *wide = NULL;
  IzymParamsListItemA *item = NULL;
  IzymParamsListItemW *itemW = NULL;
  zymVARIANT value, out;
  /* Preset to a value IndexOf never reports, so a call that leaves it untouched cannot pass the
     index check. */
  int32_t index = -5;
  uint8_t isMarker = 0;
  int failed = 0;

  /* The W flavour is taken from the A pointer. Every later path reaches the Release of wide before
     returning. */
  if (list->lpVtbl->QueryInterface(list, &IID_IzymParamsListW, (void **)&wide) != ZYM_S_OK) return 1;

  memset(&value, 0, sizeof value);
  value.vt = ZYM_VT_I4;
  value.u.lVal = 42;
  if (list->lpVtbl->Add(list, "Alpha", &value, &item) != ZYM_S_OK || item == NULL) failed = 2;
  else {
    item->lpVtbl->SetDataType(item, 7);
    if (strcmp(item->lpVtbl->GetKey(item), "alpha") != 0) failed = 3;
    item->lpVtbl->Release(item);
  }

  memset(&value, 0, sizeof value);
  value.vt = ZYM_VT_BSTR;
  /* The host allocates the BSTR and frees it right after Add, so the value that CHostTest later
     reads as "gamma" must be the list's own copy. */
  value.u.bstrVal = zymSysAllocStringLen(kGamma, 5);
  if (!failed && wide->lpVtbl->Add(wide, kBeta, &value, &itemW) != ZYM_S_OK) failed = 4;
  zymSysFreeString(value.u.bstrVal);
  if (itemW != NULL) itemW->lpVtbl->Release(itemW);

  /* Beta is at index 1 because Alpha was added first. */
  if (!failed && (wide->lpVtbl->IndexOf(wide, kBetaUpper, 0, -1, &index) != ZYM_S_OK || index != 1)) failed = 5;

  if (!failed) {
    /* The lower-case "beta" finds the item added as "Beta". The returned BSTR then belongs to the
       host. */
    if (list->lpVtbl->GetValue(list, "beta", 0, -1, &out) != ZYM_S_OK || out.vt != ZYM_VT_BSTR) failed = 6;
    else {
      if (zymSysStringLen(out.u.bstrVal) != 5 || !WideEquals(out.u.bstrVal, kGamma)) failed = 7;
      zymSysFreeString(out.u.bstrVal); /* the receiver clears what it is handed */
    }
  }

  if (!failed && list->lpVtbl->GetItem(list, 0, &item) == ZYM_S_OK && item != NULL) {
    if (strcmp(item->lpVtbl->GetName(item), "Alpha") != 0 || item->lpVtbl->GetDataType(item) != 7) failed = 8;
    item->lpVtbl->Release(item);
  } else if (!failed) {
    failed = 9;
  }

  if (!failed) {
    /* EndRow appends a row marker at index 2. FindRowEnd, searching from 0, must report that index
       and flag it as a marker. */
    list->lpVtbl->EndRow(list);
    if (!wide->lpVtbl->FindRowEnd(wide, 0, &index, &isMarker) || index != 2 || !isMarker) failed = 10;
  }
  if (!failed && list->lpVtbl->GetSignature(list) != ZYM_PARAMS_LIST_SIGNATURE) failed = 11;

  wide->lpVtbl->Release(wide);
  return failed;
}
