/*
 * qorio_wine_probe: another process on the QorIO device. Opens \\.\QorIO as
 * the program does, asks it for the latched configuration address, and
 * prints one line: "opened" when the driver answered, else "refused" and
 * the system's error code of the open or of the request (wine hands out a
 * handle whatever the driver answers an open; the driver then serves no
 * request on it). The wine tests start it while the program holds the
 * device and after it let go.
 */
#include <stdio.h>
#include <windows.h>

#include "qorio_protocol.h"

int main(void) {
  HANDLE device = CreateFileA(QORIO_DEVICE_PATH, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
  if (device == INVALID_HANDLE_VALUE) {
    printf("refused %lu\n", GetLastError());
    return 1;
  }
  unsigned char record[QORIO_PORT_RECORD_SIZE] = {0};
  unsigned char reply[QORIO_PORT_REPLY_SIZE] = {0};
  record[QORIO_PORT_PORT] = (unsigned char)QORIO_CONFIG_ADDRESS_PORT;
  record[QORIO_PORT_PORT + 1] = (unsigned char)(QORIO_CONFIG_ADDRESS_PORT >> 8);
  record[QORIO_PORT_WIDTH] = 4;
  DWORD returned = 0;
  const BOOL answered = DeviceIoControl(device, QORIO_IOCTL_GETPORT, record, sizeof record, reply,
                                        sizeof reply, &returned, NULL);
  if (answered) {
    printf("opened\n");
  } else {
    printf("refused %lu\n", GetLastError());
  }
  CloseHandle(device);
  return answered ? 0 : 1;
}
