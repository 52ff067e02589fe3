// Round trips of encoded messages through the analyser.
