#!/usr/bin/perl
# Perl DBI through DBD::ODBC (Debian's libdbd-odbc-perl) against the test server, run by
# odbc-env.sh --server: what a Perl application does with the driver. It connects by the data
# source and by a driver string, reads get_info and pings; runs statements by do() and by
# prepare/execute with placeholders, fetches in each style and reads a statement's column facts;
# keeps a SELECT open while other statements run and calls procedures; sends parameter arrays
# both ways DBD::ODBC knows; commits and rolls back; reads the server's errors through $DBI::err,
# $DBI::state and errstr; reads the catalog; keeps text beyond ASCII whole in a UTF-8 database;
# reads large values whole, in pieces or cut; and finds a server gone by ping.
use strict;
use warnings;
use utf8;
use DBI qw(:sql_types);
use Encode qw(decode encode);
use Test::More;

my $dsn = $ENV{TZ_DSN} or die "TZ_DSN is not set: run through odbc-env.sh --server\n";
my $port = $ENV{TZ_PORT};
my %quiet = (RaiseError => 0, PrintError => 0, AutoCommit => 1);
my $string = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=$port;SRVR=ol_test";

sub connect_to {
    my ($database, %attributes) = @_;
    my $dbh = DBI->connect("dbi:ODBC:$string;DB=$database", 'informix', 'informix', {%quiet, %attributes})
        or BAIL_OUT("connect to $database: $DBI::errstr");
    return $dbh;
}

subtest 'connect, get_info and ping' => sub {
    for my $case (["the data source", "dbi:ODBC:$dsn"], ["a driver string", "dbi:ODBC:$string;DB=testdb"]) {
        my ($what, $data_source) = @$case;
        my $dbh = DBI->connect($data_source, 'informix', 'informix', \%quiet);
        ok($dbh, "connect by $what") or diag($DBI::errstr), next;
        is($dbh->get_info(17), 'Informix', "$what: SQL_DBMS_NAME");
        is($dbh->get_info(18), '09.40.TC1.0000', "$what: SQL_DBMS_VER");
        ok($dbh->ping, "$what: ping");
        ok($dbh->disconnect, "$what: disconnect");
        ok(!$dbh->ping, "$what: no ping after disconnect");
    }
    my $refused = DBI->connect("dbi:ODBC:$dsn", 'informix', 'wrong', \%quiet);
    ok(!$refused, 'a wrong password is refused');
    is($DBI::state, '28000', 'the refusal is 28000');
    like($DBI::errstr, qr/informix/, 'the refusal names the user');
};

my $dbh = connect_to('testdb');

subtest 'do, placeholders and fetching' => sub {
    ok($dbh->do('CREATE TABLE pl (k INTEGER NOT NULL, d DECIMAL(10,2), day DATE, v VARCHAR(40), l LVARCHAR(5000))'),
       'CREATE TABLE') or diag($dbh->errstr);
    is($dbh->do("INSERT INTO pl VALUES (1, 1.5, '2024-02-29', 'one', 'x')"), 1, 'do INSERT counts one row');
    is($dbh->do("INSERT INTO pl (k) VALUES (2)"), 1, 'do INSERT of a row of NULLs');
    is($dbh->do('UPDATE pl SET v = v WHERE k > 0'), 2, 'do UPDATE counts the rows it matched');
    is($dbh->do('DELETE FROM pl WHERE k > 100'), '0E0', 'do DELETE of no row is zero but true');

    my $long = join('', map { chr(33 + $_ % 90) } 0 .. 4499);
    my $insert = $dbh->prepare('INSERT INTO pl VALUES (?, ?, ?, ?, ?)') or diag($dbh->errstr);
    my @rows = ([3, '-12345678.91', '1999-12-31', 'three', $long],
                [4, undef, undef, undef, undef],
                [-2147483647, '0.01', '0001-01-01', '', 'short']);
    for my $row (@rows) {
        is($insert->execute(@$row), 1, "execute INSERT of row $row->[0]") or diag($insert->errstr);
    }

    my $select = $dbh->prepare('SELECT k, d, day, v, l FROM pl WHERE k = ?');
    ok($select->execute(3), 'execute SELECT with a placeholder');
    is_deeply($select->fetchrow_arrayref, [3, '-12345678.91', '1999-12-31', 'three', $long], 'fetchrow_arrayref');
    ok(!$select->fetchrow_arrayref, 'one row only');
    ok($select->execute(4), 'execute again with another value');
    is_deeply($select->fetchrow_hashref('NAME_lc'), {k => 4, d => undef, day => undef, v => undef, l => undef},
              'fetchrow_hashref of NULLs is undef');
    $select->finish;

    # A decimal's text has no zero before the point (.01), as the server writes it.
    is_deeply($dbh->selectall_arrayref('SELECT k, d, day, v FROM pl WHERE k <> 3 ORDER BY k'),
              [[-2147483647, '.01', '0001-01-01', ''], [1, '1.50', '2024-02-29', 'one'],
               [2, undef, undef, undef], [4, undef, undef, undef]],
              'fetchall_arrayref through selectall_arrayref');
    is_deeply([$dbh->selectrow_array('SELECT COUNT(*), MAX(k) FROM pl')], [5, 4], 'selectrow_array');

    my $facts = $dbh->prepare('SELECT k, d, day, v, l FROM pl');
    ok($facts->execute, 'a SELECT to describe');
    is_deeply($facts->{NAME}, [qw(k d day v l)], 'NAME');
    is_deeply($facts->{TYPE}, [SQL_INTEGER, SQL_DECIMAL, SQL_TYPE_DATE, SQL_VARCHAR, SQL_VARCHAR], 'TYPE');
    # An LVARCHAR is described as long as the driver's fetch buffer, whatever its declared length.
    is_deeply($facts->{PRECISION}, [10, 10, 10, 40, 32740], 'PRECISION');
    is_deeply($facts->{SCALE}, [0, 2, 0, 0, 0], 'SCALE') or diag(explain($facts->{SCALE}));
    # DBI lets "no" be 0 or an empty string; DBD::ODBC gives the empty string.
    is_deeply([map { $_ || 0 } @{$facts->{NULLABLE}}], [0, 1, 1, 1, 1], 'NULLABLE');
    $facts->finish;

    # bind_param with an SQL type: the value travels as that type whatever the column's is.
    my $typed = $dbh->prepare('INSERT INTO pl (k, d, day, v) VALUES (?, ?, ?, ?)');
    $typed->bind_param(1, '10', SQL_INTEGER);
    $typed->bind_param(2, 2.25, {TYPE => SQL_DOUBLE});
    $typed->bind_param(3, '2030-06-15', SQL_TYPE_DATE);
    $typed->bind_param(4, 12345, SQL_VARCHAR);
    is($typed->execute, 1, 'execute with typed parameters') or diag($typed->errstr);
    is_deeply([$dbh->selectrow_array('SELECT d, day, v FROM pl WHERE k = 10')], ['2.25', '2030-06-15', '12345'],
              'typed parameters stored');

    # Times and intervals travel as text, as a Perl application holds them.
    ok($dbh->do('CREATE TABLE plw (k INTEGER, at DATETIME YEAR TO FRACTION(3), span INTERVAL DAY(3) TO SECOND)'),
       'CREATE TABLE of a datetime and an interval');
    my $times = $dbh->prepare('INSERT INTO plw VALUES (?, ?, ?)');
    is($times->execute(1, '2024-02-29 13:45:10.123', '-100 02:03:04'), 1, 'INSERT of times as text')
        or diag($times->errstr);
    is_deeply($dbh->selectall_arrayref('SELECT at, span FROM plw'), [['2024-02-29 13:45:10.123', '-100 02:03:04']],
              'the times come back as text');
    is($dbh->selectrow_array('SELECT COUNT(*) FROM plw WHERE at > ?', undef, '2024-02-29 13:45:10'), 1,
       'a datetime as a condition');
};

subtest 'statements side by side, and procedures' => sub {
    # A Perl loop keeps its SELECT open while it runs other statements on the same connection.
    my $outer = $dbh->prepare('SELECT k, v FROM pl WHERE k BETWEEN 1 AND 4 ORDER BY k');
    my $inner = $dbh->prepare('SELECT COUNT(*) FROM pl WHERE k <= ?');
    ok($outer->execute, 'the outer SELECT');
    my @seen;
    while (my $row = $outer->fetchrow_arrayref) {
        $inner->execute($row->[0]);
        my ($count) = $inner->fetchrow_array;
        $inner->finish;
        $dbh->do('UPDATE pl SET l = ? WHERE k = ?', undef, "seen $count", $row->[0]) or diag($dbh->errstr);
        push @seen, "$row->[0]:$count";
    }
    is("@seen", '1:2 2:3 3:4 4:5', 'each outer row with the inner count');
    is($dbh->selectrow_array("SELECT COUNT(*) FROM pl WHERE l LIKE 'seen %'"), 4, 'the changes made inside the loop');

    ok($dbh->do('CREATE PROCEDURE pl_twice(a INTEGER) RETURNING INTEGER, VARCHAR(10); RETURN a * 2, "two"; '
                . 'END PROCEDURE'), 'CREATE PROCEDURE') or diag($dbh->errstr);
    ok($dbh->do('CREATE PROCEDURE pl_count(n INTEGER) RETURNING INTEGER; DEFINE i INTEGER; '
                . 'FOR i = 1 TO n RETURN i WITH RESUME; END FOR; END PROCEDURE'), 'CREATE PROCEDURE WITH RESUME')
        or diag($dbh->errstr);
    for my $text ('EXECUTE PROCEDURE pl_twice(?)', '{call pl_twice(?)}') {
        my $sth = $dbh->prepare($text);
        ok($sth && $sth->execute(21), "$text executes") or diag($dbh->errstr);
        is_deeply($sth->fetchall_arrayref, [[42, 'two']], "$text returns its row");
    }
    is_deeply($dbh->selectcol_arrayref('EXECUTE PROCEDURE pl_count(?)', undef, 3), [1, 2, 3],
              'a procedure WITH RESUME returns a row each time');
};

subtest 'cursor types' => sub {
    # odbc_cursortype sets the connection's cursor type; a keyset-driven cursor reads each row
    # again by its ROWID, which stays the driver's own: the result is the select list alone.
    for my $case ([1, 'keyset-driven'], [3, 'static']) {
        my ($type, $what) = @$case;
        my $cursors = connect_to('testdb', odbc_cursortype => $type);
        my $sth = $cursors->prepare('SELECT k, v FROM pl WHERE k BETWEEN 1 AND 3 ORDER BY k');
        ok($sth->execute, "$what: SELECT") or diag($cursors->errstr);
        is_deeply($sth->{NAME}, [qw(k v)], "$what: the select list's columns");
        is_deeply($sth->fetchall_arrayref, [[1, 'one'], [2, undef], [3, 'three']], "$what: the rows");
        # A marker in the select list and an order by position: a keyset cursor's own query of
        # the ROWIDs must not take them (the rows would sort by the ROWID, the marker go unfed).
        my $ordered = $cursors->selectall_arrayref('SELECT v, k + ? FROM pl WHERE k BETWEEN ? AND ? ORDER BY 1 DESC',
                                                   undef, 100, 1, 3);
        is_deeply($ordered, [['three', 103], ['one', 101], [undef, 102]], "$what: ORDER BY 1 and a marker")
            or diag($cursors->errstr);
        $cursors->disconnect;
    }
};

subtest 'execute_array' => sub {
    ok($dbh->do('CREATE TABLE pla (k INTEGER PRIMARY KEY, v VARCHAR(20))'), 'CREATE TABLE with a key');
    # DBI's own loop (the default) and DBD::ODBC's parameter arrays (odbc_array_operations).
    for my $case ([0, 'row by row', 100], [1, 'as a parameter array', 200]) {
        my ($arrays, $how, $base) = @$case;
        my $sth = $dbh->prepare('INSERT INTO pla VALUES (?, ?)', {odbc_array_operations => $arrays});
        my @status;
        my @keys = map { $base + $_ } 1 .. 5;
        my ($tuples, $rows) = $sth->execute_array({ArrayTupleStatus => \@status}, \@keys, [map {"v$_"} @keys]);
        is($tuples, 5, "$how: five tuples") or diag($sth->errstr);
        is($rows, 5, "$how: five rows");
        is(scalar(@status), 5, "$how: a status for each tuple");
        is($dbh->selectrow_array("SELECT COUNT(*) FROM pla WHERE k > $base AND k <= $base + 5"), 5,
           "$how: rows stored");

        # The third tuple repeats a key: its status is the error, the others are stored.
        @status = ();
        my @again = ($base + 11, $base + 12, $base + 1, $base + 14);
        my $result = $sth->execute_array({ArrayTupleStatus => \@status}, \@again, 'x');
        ok(!defined $result, "$how: a duplicate key fails the call");
        is(ref $status[2], 'ARRAY', "$how: the third tuple's status holds its error");
        is($status[2][2], '23000', "$how: the error is 23000") if ref $status[2];
        ok(!ref $status[$_], "$how: tuple $_ succeeded") for 0, 1, 3;
        is($dbh->selectrow_array("SELECT COUNT(*) FROM pla WHERE k > $base + 10"), 3,
           "$how: the other tuples are stored");
    }
};

subtest 'transactions' => sub {
    my $txn = connect_to('testdb', AutoCommit => 0);
    ok($txn->do('CREATE TABLE plt (k INTEGER)'), 'CREATE TABLE in a transaction');
    ok($txn->commit, 'commit');
    ok($txn->do('INSERT INTO plt VALUES (1)'), 'INSERT');
    ok($txn->commit, 'commit the row');
    is($dbh->selectrow_array('SELECT COUNT(*) FROM plt'), 1, 'another connection sees the committed row')
        or diag($dbh->errstr);
    ok($txn->do('INSERT INTO plt VALUES (2)'), 'INSERT another');
    is_deeply($txn->selectcol_arrayref('SELECT k FROM plt ORDER BY k'), [1, 2], 'the transaction sees its row');
    ok($txn->rollback, 'rollback');
    is_deeply($txn->selectcol_arrayref('SELECT k FROM plt'), [1], 'the rolled back row is gone');
    ok($txn->do('INSERT INTO plt VALUES (3)'), 'INSERT left open');
    {
        local $SIG{__WARN__} = sub { };    # DBD::ODBC's warning that it rolls back
        ok($txn->disconnect, 'disconnect rolls the open transaction back');
    }
    is($dbh->selectrow_array('SELECT COUNT(*) FROM plt WHERE k = 3'), 0, 'the open row is gone');

    ok($dbh->begin_work, 'begin_work under AutoCommit');
    ok(!$dbh->{AutoCommit}, 'AutoCommit is off in the transaction');
    ok($dbh->do('DELETE FROM plt'), 'DELETE');
    ok($dbh->rollback, 'rollback');
    ok($dbh->{AutoCommit}, 'AutoCommit is back on');
    is($dbh->selectrow_array('SELECT COUNT(*) FROM plt'), 1, 'the deleted row is back');
    ok($dbh->begin_work, 'begin_work again');
    ok($dbh->do('DELETE FROM plt'), 'DELETE');
    ok($dbh->commit, 'commit');
    is($dbh->selectrow_array('SELECT COUNT(*) FROM plt'), 0, 'the delete was committed');
};

subtest 'errors' => sub {
    ok(!$dbh->do('DELETE FROM no_such_table'), 'a statement on an unknown table fails');
    is($DBI::state, '42S02', '$DBI::state is the SQLSTATE');
    ok($DBI::err, '$DBI::err is set');
    like($DBI::errstr, qr/no_such_table/, "errstr has the server's text");
    ok(!$dbh->prepare('SELEKT 1 FROM pl'), 'a syntax error fails at prepare');
    is($dbh->state, '42000', 'the syntax error is 42000');

    my $raising = connect_to('testdb', RaiseError => 1);
    ok(!eval { $raising->do('SELECT k FROM no_such_table'); 1 }, 'RaiseError dies');
    like($@, qr/no_such_table.*42S02|42S02.*no_such_table/s, 'the death carries the text and the state');
    is_deeply([$raising->selectrow_array('SELECT COUNT(*) FROM pl WHERE k = 1')], [1], 'the handle works afterwards');
    is($raising->err, undef, 'and the error is cleared');
    # A failure at execute: the prepared statement runs again afterwards.
    my $sth = $raising->prepare('INSERT INTO pla VALUES (?, ?)');
    ok(!eval { $sth->execute(101, 'again'); 1 }, 'a duplicate key dies at execute');
    is($raising->state, '23000', 'with 23000');
    my ($state, $native) = $sth->odbc_getdiagrec(1);
    is_deeply([$state, $native], ['23000', -239], "odbc_getdiagrec has the server's code");
    is($sth->execute(1001, 'new'), 1, 'the statement runs again with a new key');
    is_deeply($raising->selectall_arrayref('SELECT v FROM pla WHERE k = 1001'), [['new']], 'and the row is there');
    $raising->disconnect;
};

subtest 'catalog' => sub {
    ok($dbh->do('CREATE TABLE plp (a INTEGER NOT NULL, b CHAR(4) NOT NULL, c VARCHAR(10), PRIMARY KEY (a, b))'),
       'CREATE TABLE with a two-column key');
    ok($dbh->do('CREATE TABLE plc (id SERIAL, a INTEGER, b CHAR(4), FOREIGN KEY (a, b) REFERENCES plp)'),
       'CREATE TABLE with a foreign key');

    my $tables = $dbh->table_info(undef, undef, 'pl%', 'TABLE')->fetchall_arrayref({});
    is_deeply([sort map { $_->{TABLE_NAME} } @$tables], [qw(pl pla plc plp plt plw)], 'table_info by a pattern');
    is_deeply([map { $_->{TABLE_TYPE} } @$tables], [('TABLE') x 6], 'table_info types');

    my $columns = $dbh->column_info(undef, undef, 'plp', '%')->fetchall_arrayref({});
    is_deeply([map { [@$_{qw(COLUMN_NAME DATA_TYPE TYPE_NAME COLUMN_SIZE NULLABLE ORDINAL_POSITION)}] } @$columns],
              [['a', SQL_INTEGER, 'INTEGER', 10, 0, 1], ['b', SQL_CHAR, 'CHAR', 4, 0, 2],
               ['c', SQL_VARCHAR, 'VARCHAR', 10, 1, 3]], 'column_info');

    my $keys = $dbh->primary_key_info(undef, undef, 'plp')->fetchall_arrayref({});
    is_deeply([map { [@$_{qw(COLUMN_NAME KEY_SEQ)}] } @$keys], [['a', 1], ['b', 2]], 'primary_key_info');
    is_deeply([$dbh->primary_key(undef, undef, 'plp')], [qw(a b)], 'primary_key');

    # DBD::ODBC hands on the ODBC result's column names (PKTABLE_NAME), not DBI's UK_ ones.
    for my $case (['both tables', 'plp', 'plc'], ['the primary table', 'plp', undef],
                  ['the foreign table', undef, 'plc']) {
        my ($what, $primary, $foreign) = @$case;
        my $rows = $dbh->foreign_key_info(undef, undef, $primary, undef, undef, $foreign)->fetchall_arrayref({});
        is_deeply([map { [@$_{qw(PKTABLE_NAME PKCOLUMN_NAME FKTABLE_NAME FKCOLUMN_NAME KEY_SEQ)}] } @$rows],
                  [['plp', 'a', 'plc', 'a', 1], ['plp', 'b', 'plc', 'b', 2]], "foreign_key_info by $what")
            or diag(explain($rows));
    }

    my $types = $dbh->type_info_all;
    my $index = $types->[0];
    ok(exists $index->{$_}, "type_info_all names $_") for qw(TYPE_NAME DATA_TYPE COLUMN_SIZE);
    my %by_name = map { ($_->[$index->{TYPE_NAME}] => $_) } @$types[1 .. $#$types];
    is($by_name{INTEGER}[$index->{DATA_TYPE}], SQL_INTEGER, 'type_info_all has INTEGER');
    is($by_name{VARCHAR}[$index->{DATA_TYPE}], SQL_VARCHAR, 'type_info_all has VARCHAR');
    is(($dbh->type_info(SQL_TYPE_DATE))[0]{TYPE_NAME}, 'DATE', 'type_info for SQL_TYPE_DATE');
};

subtest 'text beyond ASCII in a UTF-8 database' => sub {
    my $utf8 = connect_to('utf8db', odbc_utf8_on => 1);
    # Debian builds DBD::ODBC without Unicode: it passes the bytes of a Perl string to the narrow
    # functions, whose text the driver takes as UTF-8. odbc_utf8_on marks fetched text as UTF-8.
    my $wide = $utf8->{odbc_has_unicode};
    note("odbc_has_unicode is $wide");
    my $out = sub { $wide ? $_[0] : encode('UTF-8', $_[0]) };
    my $name = sub { $wide ? $_[0] : decode('UTF-8', $_[0]) };
    my $text = "ü€\x{1D11E}";
    ok($utf8->do($out->('CREATE TABLE plu (k INTEGER, v NVARCHAR(40), größe VARCHAR(20))')),
       'CREATE TABLE with a column named beyond ASCII') or diag($utf8->errstr);
    my $insert = $utf8->prepare('INSERT INTO plu VALUES (?, ?, ?)');
    is($insert->execute(1, $out->($text), $out->($text)), 1, 'INSERT of the text by placeholders')
        or diag($insert->errstr);
    is($utf8->do($out->("INSERT INTO plu VALUES (2, '$text', NULL)")), 1, 'INSERT of the text as a literal');
    my $sth = $utf8->prepare($out->('SELECT k, v, größe, LENGTH(v) FROM plu ORDER BY k'));
    ok($sth->execute, 'SELECT');
    is($name->($sth->{NAME}[2]), 'größe', 'the column name beyond ASCII');
    my $rows = $sth->fetchall_arrayref;
    is_deeply($rows, [[1, $text, $text, 9], [2, $text, undef, 9]], 'the text comes back whole, 9 bytes long');
    ok(utf8::is_utf8($rows->[0][1]), 'as Perl characters');
    is($utf8->selectrow_array('SELECT COUNT(*) FROM plu WHERE v = ?', undef, $out->($text)), 2,
       'the text as a condition');
    $utf8->disconnect;
};

subtest 'large values' => sub {
    my $lob = connect_to('testdb');
    my $text = join('', map { chr(32 + ($_ * 7 + ($_ >> 10)) % 95) } 0 .. 102399);
    my $bytes = join('', map { chr(($_ * 131 + ($_ >> 10)) & 0xFF) } 0 .. 102399);
    # TEXT and BYTE travel as blobs in the row; CLOB and BLOB as smart large objects.
    for my $case (['TEXT', SQL_LONGVARCHAR, $text], ['BYTE', SQL_LONGVARBINARY, $bytes],
                  ['CLOB', SQL_LONGVARCHAR, $text], ['BLOB', SQL_LONGVARBINARY, $bytes]) {
        my ($type, $sql_type, $value) = @$case;
        my $table = 'pll_' . lc $type;
        ok($lob->do("CREATE TABLE $table (k INTEGER, v $type)"), "CREATE TABLE with a $type column");
        my $insert = $lob->prepare("INSERT INTO $table VALUES (?, ?)");
        $insert->bind_param(1, 1);
        $insert->bind_param(2, $value, $sql_type);
        is($insert->execute, 1, "$type: INSERT of 100 kB") or diag($insert->errstr);
        is($insert->execute(2, undef), 1, "$type: INSERT of NULL") or diag($insert->errstr);

        $lob->{LongReadLen} = 200_000;
        $lob->{LongTruncOk} = 0;
        my $rows = $lob->selectall_arrayref("SELECT k, v FROM $table ORDER BY k");
        is(scalar(@{$rows || []}), 2, "$type: two rows") or diag($lob->errstr);
        ok(defined $rows->[0][1] && $rows->[0][1] eq $value, "$type: the value whole");
        is($rows->[1][1], undef, "$type: NULL stays undef");

        $lob->{LongReadLen} = 1000;
        $lob->{LongTruncOk} = 1;
        my ($cut) = $lob->selectrow_array("SELECT v FROM $table WHERE k = 1");
        # DBD::ODBC 1.61 keeps the terminating NUL of a cut text (it copies its whole bind buffer of
        # LongReadLen + 1 bytes); the driver fills the buffer with the first LongReadLen characters.
        $cut =~ s/\0\z// if $sql_type == SQL_LONGVARCHAR;
        ok(defined $cut && $cut eq substr($value, 0, 1000), "$type: LongTruncOk cuts it to LongReadLen");

        $lob->{LongTruncOk} = 0;
        my $sth = $lob->prepare("SELECT v FROM $table WHERE k = 1");
        ok($sth->execute, "$type: SELECT");
        ok(!$sth->fetchrow_arrayref, "$type: without LongTruncOk the fetch fails");
        is($sth->state, '01004', "$type: the failure is the truncation") or diag($sth->errstr);

        # odbc_lob_read streams the value through SQLGetData in pieces, whatever LongReadLen says.
        my $stream = $lob->prepare("SELECT k, v FROM $table WHERE k = 1");
        $stream->execute;
        $stream->bind_col(2, undef, {TreatAsLOB => 1});
        $stream->fetch;
        my ($whole, $piece, $pieces) = ('', '', 0);
        my @binary = $sql_type == SQL_LONGVARBINARY ? ({TYPE => SQL_BINARY}) : ();
        while ($stream->odbc_lob_read(2, \$piece, 7777, @binary)) {
            $whole .= $piece;
            last if ++$pieces > 100;
        }
        ok($whole eq $value, "$type: odbc_lob_read in pieces gives the value whole") or diag("$pieces pieces");
    }
    $lob->disconnect;
};

$dbh->do("DROP PROCEDURE $_") for qw(pl_twice pl_count);
$dbh->do("DROP TABLE $_") for qw(plc plp pl pla plt plw);

subtest 'a server gone' => sub {
    # connect_cached and pooling modules ping to find a dead connection: once the server is gone
    # ping is false at once and a statement fails with 08S01, and the handle still disconnects.
    # A server that exited is gone with its sockets, also while it waits as a zombie for
    # odbc-env.sh to reap it.
    my $running = sub {
        open(my $stat, '<', "/proc/$ENV{TZ_SERVER_PID}/stat") or return 0;
        return <$stat> !~ /^\d+ \(.*\) Z/;
    };
    ok($dbh->ping, 'ping while the server runs');
    kill 'TERM', $ENV{TZ_SERVER_PID};
    for (1 .. 200) {
        last unless $running->();
        select(undef, undef, undef, 0.05);
    }
    ok(!$running->(), 'the server stopped');
    ok(!$dbh->ping, 'ping is false');
    ok(!$dbh->do('DELETE FROM pl'), 'a statement fails');
    is($DBI::state, '08S01', 'with 08S01');
    ok($dbh->disconnect, 'disconnect');
};
done_testing;
