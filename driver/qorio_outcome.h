/* How a request ended; every outcome but QORIO_DONE fails the request. */
#ifndef QORIO_OUTCOME_H
#define QORIO_OUTCOME_H

enum qorio_outcome {
  QORIO_DONE,
  QORIO_UNKNOWN_REQUEST,
  QORIO_BAD_LENGTH,       /* a buffer's length, or the record's length field */
  QORIO_PORT_REFUSED,     /* a port or width other than 0xCF8/4 and the data lanes */
  QORIO_FUNCTION_REFUSED, /* a configuration write to no function, an unsupported one, or one whose
                             header type is not 0 */
  QORIO_REGISTER_REFUSED, /* a configuration write outside the honoured set */
  QORIO_CONFIG_FAILED,    /* the system wrote fewer configuration bytes than asked */
  QORIO_MAP_REFUSED,      /* any page but the SPI window page of a supported controller's BAR0 */
  QORIO_NO_SUCH_WINDOW,   /* a token no window of this handle has */
  QORIO_PAST_WINDOW_END,  /* an access that would leave its window */
  QORIO_WINDOW_STALE,     /* the window's controller moved its BAR0, stopped decoding memory or went */
  QORIO_OUT_OF_WINDOWS,   /* every window slot of the handle in use */
  QORIO_MAP_FAILED,       /* the system could not map the page */
  QORIO_NO_FILE_OBJECT,   /* a request that came without a file object (a kernel caller's) */
  QORIO_NO_SESSION,       /* a request on a file object that holds no open handle */
  QORIO_NAME_REFUSED,     /* an open of a name after the device's (\\.\QorIO\x) */
  QORIO_TOO_MANY_HANDLES, /* an open while every handle slot is in use */
  QORIO_OTHER_PROCESS,    /* an open from another process than the one holding the open handles */
  QORIO_OUTCOME_COUNT
};

#endif /* QORIO_OUTCOME_H */
