/*
 * The device's access list (DACL) in the system's binary form: full access
 * (FILE_ALL_ACCESS) for LocalSystem (S-1-5-18) and Administrators
 * (S-1-5-32-544), nobody else; the device's security descriptor marks it
 * protected, so nothing is inherited. It is what the descriptor
 * "D:P(A;;FA;;;SY)(A;;FA;;;BA)" holds. Plain C, so the host's tests read it.
 */
#ifndef QORIO_ACCESS_LIST_H
#define QORIO_ACCESS_LIST_H

#include <stdint.h>

/* The list's header and two access-allowed entries, one per SID. */
#define QORIO_ACCESS_LIST_SIZE 52u

void qorio_access_list(uint8_t bytes[QORIO_ACCESS_LIST_SIZE]);

#endif /* QORIO_ACCESS_LIST_H */
